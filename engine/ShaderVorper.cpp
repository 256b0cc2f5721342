#include "engine/ShaderVorper.h"

#include "engine/GlslParentheses.h"
#include "engine/GlslText.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <map>
#include <set>
#include <vector>

namespace
{

using namespace GlslText;

enum FindMode
{
    // Entry point: whitespace before, optional whitespace and "(" after.
    Entry = 0,
    // Call inside an expression: anything that cannot end an identifier before, optional
    // whitespace and "(" after.
    Call = 1,
    // Type in a declaration: anything that cannot end an identifier before, and directly after it
    // "." or whitespace, or "," or ")" when a parameter goes without a name.
    TypeName = 2,
};

bool Qualifies(std::string const& source, std::string::size_type p, std::string::size_type length, int mode)
{
    // Nothing precedes position 0, so it is never a separate identifier we can vouch for.
    if (p == 0)
        return false;

    char const before = source[p - 1];
    bool const beforeOk = mode == Entry ? IsBlank(before) : !EndsIdentifier(before);
    if (!beforeOk)
        return false;

    std::string::size_type q = p + length;
    if (mode == TypeName)
        return q < source.size() && (source[q] == '.' || source[q] == ',' || source[q] == ')' || IsBlank(source[q]));

    while (q < source.size() && IsBlank(source[q]))
        ++q;
    return q < source.size() && source[q] == '(';
}

std::string::size_type findRoutine(std::string const& source, std::string const& name, int mode, uint64_t start)
{
    if (start > source.size())
        return std::string::npos;

    std::string::size_type p = source.find(name, std::string::size_type(start));
    while (p != std::string::npos)
    {
        if (Qualifies(source, p, name.size(), mode))
            return p;
        p = source.find(name, p + 1);
    }
    return std::string::npos;
}

// Renames every qualifying occurrence of name in place, in the text and in its code view alike, and
// returns where the renamed occurrences stand, in order. Each search starts one past the previous
// hit, i.e. inside the inserted name, where the "_" before the old name keeps it from matching again.
std::vector<std::string::size_type> RenameAll(std::string& text, std::string& code, std::string const& name,
                                              std::string const& replacement, int mode)
{
    std::vector<std::string::size_type> hits;
    std::string::size_type p = 0;
    while ((p = findRoutine(code, name, mode, uint64_t(p) + 1)) != std::string::npos)
    {
        text.replace(p, name.size(), replacement);
        code.replace(p, name.size(), replacement);
        hits.push_back(p);
    }
    return hits;
}

// The version a #version directive among the header's lines declares; without one the shader is
// GLSL 1.10.
ShaderVorper::Version VersionOf(std::string const& headerCode)
{
    std::string::size_type p = 0;
    while ((p = headerCode.find('#', p)) != std::string::npos)
    {
        if (DirectiveAt(headerCode, p) == "version")
        {
            std::string::size_type const number = headerCode.find("version", p) + 7;
            char* end = nullptr;
            ShaderVorper::Version version;
            version.m_Number = std::strtol(headerCode.c_str() + number, &end, 10);
            std::string::size_type q = std::string::size_type(end - headerCode.c_str());
            while (q < headerCode.size() && (headerCode[q] == ' ' || headerCode[q] == '\t'))
                ++q;
            version.m_Es = version.m_Number == 100 || headerCode.compare(q, 2, "es") == 0;
            return version;
        }
        ++p;
    }
    return ShaderVorper::Version();
}

// The number to write in "#line" so that the next line gets `next`. Before GLSL 3.30 the directive
// names the line before the next one; from 3.30 on, and in every version of GLSL ES, the next one.
bool LineDirectiveNamesTheNextLine(ShaderVorper::Version const& version)
{
    return version.m_Es || version.m_Number >= 330;
}

long LineDirectiveNumber(std::string const& headerCode, long next)
{
    return LineDirectiveNamesTheNextLine(VersionOf(headerCode)) ? next : next - 1;
}

// The number the compiler gives the line that starts at `at` (or, at the end of a text whose last
// line has no line end, the line after it): counted from 1, and from each of the author's #line
// directives on. The rewrites' own #line directives give the author's numbers back, so the count
// on a rewritten text is the author's too.
long LineNumberAt(std::string const& text, std::string const& code, std::string::size_type at)
{
    bool const namesNext = LineDirectiveNamesTheNextLine(VersionOf(code));
    long number = 1;
    std::string::size_type p = 0;
    while (p < at && p < code.size())
    {
        std::string::size_type const next = NextLineFrom(code, p);
        std::string::size_type first = p;
        while (first < next && (code[first] == ' ' || code[first] == '\t'))
            ++first;
        char* end = nullptr;
        long const given =
            DirectiveAt(code, first) == "line" ? std::strtol(code.c_str() + code.find("line", first) + 4, &end, 10) : 0;
        // A number too large to count on from (past 30 bits) leaves the count as it was.
        bool const numbered =
            end != nullptr && end != code.c_str() + code.find("line", first) + 4 && given >= 0 && given <= 0x3FFFFFFF;
        // A line continued over several physical lines, or holding a block comment over several,
        // still counts each of them.
        long lines = 0;
        for (std::string::size_type i = p; i < next; ++i)
            if (LineEndAt(text, i) > 0)
            {
                i += LineEndAt(text, i) - 1;
                ++lines;
            }
        number = numbered ? (namesNext ? given : given + 1) + lines - 1 : number + lines;
        if (next == code.size() && LineEndAt(text, next - 1) == 0)
            ++number;
        p = next;
    }
    return number;
}

// A helper's text for the shader's language. "$" stands where GLSL ES wants a precision: there a
// float type declared without one takes the default precision, which the author's code sets, if at
// all, after the helpers; and the author's default must stay as it is for the author's own code.
std::string ForLanguage(std::string const& helper, std::string const& source)
{
    bool const es = ShaderVorper::versionOf(source).m_Es;
    std::string text;
    for (char c : helper)
        text += c == '$' ? std::string(es ? "highp " : "") : std::string(1, c);
    return text;
}

// Where the top-level declarations that hold the calls start: for each call, the start of the last
// line before it whose first character is code and begins a new declaration (no brace, bracket or
// parenthesis open, and the code before it ended in ";" or a function body's "}"). A helper put there
// is compiled exactly when that line is, so before the call whenever the call is compiled, and never
// before an #extension that the author's own code would not already precede.
std::vector<std::string::size_type> DeclarationStarts(std::string const& code,
                                                      std::vector<std::string::size_type> const& calls)
{
    std::vector<std::string::size_type> starts;
    std::vector<bool> functionBodies;
    int open = 0;
    char last = ';';
    bool endedFunction = true;
    std::string::size_type candidate = 0;
    std::size_t call = 0;
    for (std::string::size_type p = 0; p < code.size() && call < calls.size();)
    {
        std::string::size_type const next = NextLineFrom(code, p);
        std::string::size_type first = p;
        while (first < next && IsBlank(code[first]))
            ++first;
        if (first < next && code[first] != '#')
        {
            if (functionBodies.empty() && open == 0 && (last == ';' || (last == '}' && endedFunction)))
                candidate = p;
            for (std::string::size_type i = first; i < next; ++i)
            {
                while (call < calls.size() && calls[call] <= i)
                {
                    if (starts.empty() || starts.back() != candidate)
                        starts.push_back(candidate);
                    ++call;
                }
                char const c = code[i];
                if (IsBlank(c))
                    continue;
                if (c == '{')
                    functionBodies.push_back(last == ')');
                else if (c == '}' && !functionBodies.empty())
                {
                    endedFunction = functionBodies.back();
                    functionBodies.pop_back();
                }
                else if (c == '(' || c == '[')
                    ++open;
                else if ((c == ')' || c == ']') && open > 0)
                    --open;
                last = c;
            }
        }
        p = next;
    }
    return starts;
}

// Where the compiler meets each call: where it stands in code, or, for a call in a macro's body,
// wherever the macro is used in code after its #define, through the bodies of other macros too. A
// macro that is never used needs nothing its calls need. In order; each word of the text is read once.
std::vector<std::string::size_type> WhereCompiled(std::string const& code,
                                                  std::vector<std::string::size_type> const& calls)
{
    std::vector<LogicalLine> const lines = LogicalLines(code);
    std::vector<std::string::size_type> where;
    std::vector<std::string> pending;
    std::set<std::string> seen;
    for (std::string::size_type call : calls)
    {
        LogicalLine const& line = lines[LineOf(lines, call)];
        std::string const macro = DefinedName(code, line);
        if (!line.m_Directive)
            where.push_back(call);
        else if (!macro.empty() && seen.insert(macro).second)
            pending.push_back(macro);
    }
    if (pending.empty())
        return where;
    // Every macro's first #define, and where each name of a macro stands after it.
    std::map<std::string, std::string::size_type> defined;
    for (LogicalLine const& line : lines)
    {
        std::string const macro = DefinedName(code, line);
        if (!macro.empty())
            defined.emplace(macro, line.m_End);
    }
    std::map<std::string, std::vector<std::string::size_type>> uses;
    for (std::string::size_type p = 0; p < code.size();)
    {
        if (!EndsIdentifier(code[p]) || code[p] == '.')
        {
            ++p;
            continue;
        }
        std::string::size_type end = p;
        while (end < code.size() && EndsIdentifier(code[end]) && code[end] != '.')
            ++end;
        auto const macro = defined.find(code.substr(p, end - p));
        if (macro != defined.end() && p > macro->second && (p == 0 || code[p - 1] != '.'))
            uses[macro->first].push_back(p);
        p = end;
    }
    while (!pending.empty())
    {
        std::string const macro = pending.back();
        pending.pop_back();
        for (std::string::size_type use : uses[macro])
        {
            LogicalLine const& line = lines[LineOf(lines, use)];
            std::string::size_type definedAt = std::string::npos;
            std::string const outer = DefinedName(code, line, &definedAt);
            if (!line.m_Directive)
                where.push_back(use);
            else if (!outer.empty() && definedAt != use && seen.insert(outer).second)
                pending.push_back(outer);
        }
    }
    std::sort(where.begin(), where.end());
    return where;
}

// Puts the helper, under an include guard of its own, in front of each declaration that calls it (or
// uses a macro whose body calls it): for calls inside conditional blocks, which the preprocessor may
// compile with or without the #extension lines around them. Each insert is followed by a #line that
// gives the next line its own number again, and so is each #else, #elif and #endif after the first
// insert: a #line in a block the preprocessor skips is not obeyed, while the lines it skips are still
// counted.
std::string InsertBeforeCalls(std::string const& text, std::string const& guard, std::string const& helper,
                              std::vector<std::string::size_type> const& calls)
{
    std::string const code = CodeOf(text);
    std::vector<std::string::size_type> const starts = DeclarationStarts(code, WhereCompiled(code, calls));
    if (starts.empty())
        return text;
    std::map<std::string::size_type, std::string> inserts;
    for (std::string::size_type start : starts)
        inserts[start] = "#ifndef " + guard + "\n#define " + guard + "\n" + helper + "#endif\n";
    for (std::string::size_type p = starts.front(); p < code.size();)
    {
        std::string::size_type const next = NextLineFrom(code, p);
        std::string::size_type first = p;
        while (first < next && IsBlank(code[first]))
            ++first;
        std::string const directive = DirectiveAt(code, first);
        if ((directive == "else" || directive == "elif" || directive == "endif") && next < code.size() &&
            DirectiveAt(code, next) != "line")
            inserts[next];
        p = next;
    }
    std::string result;
    std::string::size_type done = 0;
    for (auto const& insert : inserts)
    {
        std::string::size_type const at = insert.first;
        char const* const lineEnd = text[at] == '\r' ? "\r\n" : "\n";
        result += text.substr(done, at - done) + insert.second + "#line " +
                  std::to_string(LineDirectiveNumber(code, LineNumberAt(text, code, at))) + lineEnd;
        done = at;
    }
    return result + text.substr(done);
}

std::string RouteCalls(std::string const& source, std::string const& name, std::string const& helper,
                       std::string const& declaration = std::string())
{
    std::string text = source;
    std::string code = CodeOf(source);
    // Declarations first: renaming them moves what follows, and the calls' places must hold.
    if (!declaration.empty())
        RenameAll(text, code, declaration, "sampler2D", TypeName);
    std::vector<std::string::size_type> const calls = RenameAll(text, code, name, "repl_" + name, Call);
    if (calls.empty())
        return text;
    std::string const lines = ForLanguage(helper, text) + "\n";
    // The usual place, after the header, serves when every call comes after it.
    if (calls.front() >= ShaderVorper::headerEnd(text))
        return ShaderVorper::insertAfterHeader(text, lines);
    return InsertBeforeCalls(text, "REPL_" + name, lines, calls);
}

char const* const kPrecisions[] = {"lowp", "mediump", "highp"};

// The lookups whose texel is reordered where the call stands.
char const* const kReorderedLookups[] = {"texture2D", "texture2DLod"};

bool IsReorderedLookup(std::string const& name)
{
    return std::find(std::begin(kReorderedLookups), std::end(kReorderedLookups), name) != std::end(kReorderedLookups);
}

// A name in code is the name of a function being declared when words stand before it (its return
// type, a built-in, a struct or a macro, and its qualifiers), and before them a declaration may
// start: the start of the text, a ";", a "}" or a directive line. A call after an expression's
// keyword or an operator is none.
bool DeclaredAt(std::string const& code, std::vector<LogicalLine> const& lines, std::string::size_type p)
{
    std::string const word = WordBefore(code, p);
    if (word.empty() || word == "return" || word == "else" || word == "do")
        return false;
    std::string::size_type end = p;
    while (end > 0 && IsBlank(code[end - 1]))
        --end;
    // An #endif between the lines of an expression is no type.
    if (lines[LineOf(lines, end - 1)].m_Directive)
        return false;
    for (;;)
    {
        while (end > 0 && IsBlank(code[end - 1]))
            --end;
        if (end == 0 || !EndsIdentifier(code[end - 1]) || code[end - 1] == '.')
            break;
        while (end > 0 && EndsIdentifier(code[end - 1]) && code[end - 1] != '.')
            --end;
    }
    return end == 0 || code[end - 1] == ';' || code[end - 1] == '}' || lines[LineOf(lines, end - 1)].m_Directive;
}

// A call of a lookup whose texel is reordered: where its name and its opening parenthesis stand.
struct LookupCall
{
    std::string::size_type m_At;
    std::string::size_type m_Open;
};

// The calls of `name` whose texel the engine reorders. Left alone: the name a #define gives a macro
// of the author's, the lookups in the body of a macro named after a lookup (its calls are the
// lookups, whose texel is reordered where they stand, so the body's own would be reordered twice),
// a function of the author's that bears the name (its declaration; such a function is refused), and
// a call in a macro's body that does not open on the macro's line.
std::vector<LookupCall> ReorderedCalls(std::string const& code, std::vector<LogicalLine> const& lines,
                                       std::string const& name)
{
    std::vector<LookupCall> calls;
    std::size_t line = 0;
    for (std::string::size_type p = findRoutine(code, name, Call, 1); p != std::string::npos;
         p = findRoutine(code, name, Call, uint64_t(p) + 1))
    {
        while (line + 1 < lines.size() && lines[line + 1].m_Start <= p)
            ++line;
        std::string::size_type const open = code.find('(', p + name.size());
        if (lines[line].m_Directive)
        {
            std::string::size_type macroAt = std::string::npos;
            std::string const macro = DefinedName(code, lines[line], &macroAt);
            if (macroAt == p || IsReorderedLookup(macro) || open > lines[line].m_End)
                continue;
        }
        else if (DeclaredAt(code, lines, p))
            continue;
        calls.push_back({p, open});
    }
    return calls;
}

// Reorders the texel of every call of `name` where the call stands: ".SWIZZLE" goes just after its
// closing parenthesis, after each of them when the branches of an #if among its arguments close it
// apart. The call keeps its arguments however many they are, its sampler's precision and its lines,
// and works wherever the author's call does: in any conditional block, in the body of a #define
// (where the macro is used), with an #extension that only the author's own condition enables.
std::string SwizzleCalls(std::string const& source, std::string const& name)
{
    std::string const code = CodeOf(source);
    std::vector<LogicalLine> const lines = LogicalLines(code);
    std::vector<LookupCall> const calls = ReorderedCalls(code, lines, name);
    if (calls.empty())
        return source;
    Pairing const pairing = PairParentheses(code, lines);
    std::vector<std::string::size_type> closes;
    for (LookupCall const& call : calls)
        for (std::string::size_type close : PairedWith(pairing.m_ByOpen, call.m_Open))
            closes.push_back(close);
    // A call inside another's arguments closes first.
    std::sort(closes.begin(), closes.end());
    closes.erase(std::unique(closes.begin(), closes.end()), closes.end());
    std::string text;
    text.reserve(source.size() + closes.size() * 8);
    std::string::size_type done = 0;
    for (std::string::size_type close : closes)
    {
        text.append(source, done, close + 1 - done).append(".SWIZZLE");
        done = close + 1;
    }
    return text.append(source, done, std::string::npos);
}

int PrecisionRank(std::string const& word)
{
    for (int rank = 0; rank < 3; ++rank)
        if (word == kPrecisions[rank])
            return rank;
    return -1;
}

// The precision of the sampler that a lookup's first argument names: the one its declaration (a
// uniform or a parameter, first in its list or after a comma) gives, else the default of a
// "precision ... sampler2D" statement, else lowp, the default of GLSL ES for samplers. A name that no
// declaration gives (a macro's parameter, an element of an array) may be any sampler: highp, so that
// a texel is never read at less than the precision its author declared.
int SamplerPrecision(std::string const& code, std::string const& name)
{
    bool declared = false;
    for (std::string::size_type p = code.find(name); !name.empty() && p != std::string::npos;
         p = code.find(name, p + 1))
    {
        if (!IsWordAt(code, p, name))
            continue;
        // Back over the names before it in its list.
        std::string::size_type end = p;
        for (;;)
        {
            while (end > 0 && IsBlank(code[end - 1]))
                --end;
            if (end == 0 || code[end - 1] != ',')
                break;
            --end;
            while (end > 0 && IsBlank(code[end - 1]))
                --end;
            while (end > 0 && EndsIdentifier(code[end - 1]) && code[end - 1] != '.')
                --end;
        }
        if (WordBefore(code, end) != "sampler2D")
            continue;
        int const rank = PrecisionRank(WordBefore(code, code.rfind("sampler2D", end)));
        if (rank >= 0)
            return rank;
        declared = true;
        break;
    }
    if (!declared)
        return 2;
    for (std::string::size_type p = code.find("precision"); p != std::string::npos; p = code.find("precision", p + 1))
    {
        if (!IsWordAt(code, p, "precision"))
            continue;
        std::string::size_type const end = code.find(';', p);
        std::string const statement = code.substr(p, end == std::string::npos ? std::string::npos : end - p);
        std::string::size_type const type = statement.find("sampler2D");
        if (type != std::string::npos && PrecisionRank(WordBefore(statement, type)) >= 0)
            return PrecisionRank(WordBefore(statement, type));
    }
    return 0;
}

// The name a lookup call at p passes as its sampler, or empty.
std::string FirstArgument(std::string const& code, std::string::size_type p)
{
    p = code.find('(', p);
    if (p == std::string::npos)
        return std::string();
    ++p;
    while (p < code.size() && IsBlank(code[p]))
        ++p;
    std::string::size_type end = p;
    while (end < code.size() && EndsIdentifier(code[end]) && code[end] != '.')
        ++end;
    return code.substr(p, end - p);
}

// The source with `text` (whole lines) inserted at `end`, the start of a line, followed by a #line
// directive that gives the next line of the source its own number again.
std::string InsertLinesAt(std::string const& source, std::string::size_type end, std::string const& text)
{
    std::string header = source.substr(0, end);
    long const next = LineNumberAt(source, CodeOf(source), end);
    // A directive on the last line of a source without a final line end ends before the insert.
    if (!header.empty() && LineEndAt(header, header.size() - 1) == 0)
        header += '\n';
    // A line feed just before a carriage return would make one line end of the two, and the author's
    // line after it would lose its number.
    std::string const rest = source.substr(end);
    char const* const lineEnd = !rest.empty() && rest[0] == '\r' ? "\r\n" : "\n";
    std::string const line = "#line " + std::to_string(LineDirectiveNumber(CodeOf(header), next)) + lineEnd;
    return header + text + line + rest;
}

// The number the compiler gives the line that holds p, and p's column, as its log writes them.
std::string PlaceOf(std::string const& text, std::string const& code, std::string::size_type p)
{
    std::vector<LogicalLine> const lines = LogicalLines(code);
    std::string::size_type const start = lines.empty() ? 0 : lines[LineOf(lines, p)].m_Start;
    long number = LineNumberAt(text, code, start);
    std::string::size_type column = start;
    for (std::string::size_type i = start; i < p; ++i)
        if (LineEndAt(text, i) > 0)
        {
            i += LineEndAt(text, i) - 1;
            column = i + 1;
            ++number;
        }
    return "0:" + std::to_string(number) + "(" + std::to_string(p - column + 1) + ")";
}

} // namespace

std::string ShaderVorper::refusal(std::string const& source)
{
    std::string const code = CodeOf(source);
    std::vector<LogicalLine> const lines = LogicalLines(code);
    std::map<std::string::size_type, std::string> refused;
    auto const refuse = [&](std::string::size_type at, std::string const& why) { refused.emplace(at, why); };

    // A function of the author's that bears a lookup's name: its calls look like the built-in's.
    for (char const* name : {"texture2D", "texture2DLod", "textureCube"})
        for (std::string::size_type p = findRoutine(code, name, Call, 1); p != std::string::npos;
             p = findRoutine(code, name, Call, uint64_t(p) + 1))
            if (!lines[LineOf(lines, p)].m_Directive && DeclaredAt(code, lines, p))
                refuse(p, std::string("a function of your own named ") + name +
                              ": the engine reorders the texel of every " + name +
                              " call where it stands and cannot tell your function's calls from the built-in "
                              "lookup's; give your function another name");

    // Cube maps are panoramas in 2D textures: only textureCube reads them.
    for (char const* name : {"textureCubeLod", "textureCubeLodEXT", "textureCubeGradARB", "textureCubeGradEXT"})
        for (std::string::size_type p = findRoutine(code, name, Call, 1); p != std::string::npos;
             p = findRoutine(code, name, Call, uint64_t(p) + 1))
            refuse(p, std::string(name) +
                          ": a cube map is an equirectangular panorama in a 2D texture here, which only "
                          "textureCube (with or without a bias) looks up; call textureCube instead");

    // A lookup whose closing parenthesis is another call's, or another parenthesis', in some branch
    // of an #if among its arguments.
    Pairing const pairing = PairParentheses(code, lines);
    // By opening parenthesis: the lookup's name and where it stands.
    std::map<std::string::size_type, std::pair<std::string, std::string::size_type>> lookups;
    for (char const* name : kReorderedLookups)
        for (LookupCall const& call : ReorderedCalls(code, lines, name))
            lookups.emplace(call.m_Open, std::make_pair(std::string(name), call.m_At));
    for (auto const& lookup : lookups)
        for (std::string::size_type close : PairedWith(pairing.m_ByOpen, lookup.first))
            for (std::string::size_type open : PairedWith(pairing.m_ByClose, close))
            {
                auto const other = lookups.find(open);
                if (other == lookups.end() || other->second.first != lookup.second.first)
                    refuse(lookup.second.second,
                           lookup.second.first +
                               ": the branches of an #if among this call's arguments close its parentheses "
                               "differently, so its texel cannot be reordered; close the call in each branch "
                               "alike, or keep the directives out of its arguments");
            }
    if (pairing.m_Tangled != std::string::npos && !lookups.empty())
        refuse(pairing.m_Tangled, "the parentheses of the code pair in too many ways across the branches of its "
                                  "#if blocks to reorder the texels of its lookups; keep the directives out of "
                                  "expressions");

    if (refused.empty())
        return std::string();
    return PlaceOf(source, code, refused.begin()->first) + ": error: " + refused.begin()->second + "\n";
}

std::string ShaderVorper::matchPrecision(std::string const& source)
{
    std::string const helper = "highp vec4 repl_textureCube(sampler2D a,";
    if (!versionOf(source).m_Es || source.find(helper) == std::string::npos)
        return source;
    // The calls and the author's declarations, without the helpers' own lines: their parameter "a"
    // is none of the author's samplers.
    std::string code = CodeOf(source);
    for (std::string::size_type p = code.find(helper); p != std::string::npos; p = code.find(helper, p + 1))
        code.replace(p, LineEndFrom(code, p) - p, LineEndFrom(code, p) - p, ' ');
    int rank = -1;
    std::string::size_type p = 0;
    while ((p = findRoutine(code, "repl_textureCube", Call, uint64_t(p) + 1)) != std::string::npos)
        rank = std::max(rank, SamplerPrecision(code, FirstArgument(code, p)));
    if (rank < 0)
        return source;
    std::string const precision = kPrecisions[rank];
    std::string const fitted = precision + " vec4 repl_textureCube(" + precision + " sampler2D a,";
    std::string text = source;
    for (p = text.find(helper); p != std::string::npos; p = text.find(helper, p + fitted.size()))
        text.replace(p, helper.size(), fitted);
    return text;
}

ShaderVorper::Version ShaderVorper::versionOf(std::string const& source)
{
    return VersionOf(CodeOf(source.substr(0, headerEnd(source))));
}

std::string::size_type ShaderVorper::headerEnd(std::string const& source)
{
    std::string const code = CodeOf(source);
    std::string::size_type end = 0;
    // An #extension (or the #version) read, whose conditional block has not closed yet.
    bool pending = false;
    bool directives = false;
    int depth = 0;
    for (std::string::size_type p = 0; p < code.size();)
    {
        // A continued #define is one directive, however many lines it takes.
        std::string::size_type const lineEnd = LogicalLineEndFrom(code, p);
        std::string::size_type const next = lineEnd + LineEndAt(code, lineEnd);
        std::string::size_type first = p;
        while (first < lineEnd && IsBlank(code[first]))
            ++first;
        if (first < lineEnd && code[first] != '#')
        {
            // Code in a conditional block may be skipped by the preprocessor (a precision statement
            // under GL_ES, say); code outside one is what any directive after it must follow.
            if (depth == 0)
                break;
        }
        else if (first < lineEnd)
        {
            std::string const directive = DirectiveAt(code, first);
            if (OpensConditional(directive))
                ++depth;
            else if (directive == "endif" && depth > 0)
                --depth;
            else if (directive == "extension" || (directive == "version" && !directives))
                pending = true;
            directives = true;
        }
        // Text goes in only where no conditional block is open, so that it is always compiled.
        if (pending && depth == 0)
        {
            end = next;
            pending = false;
        }
        p = next;
    }
    return end;
}

std::string ShaderVorper::insertAfterHeader(std::string const& source, std::string const& text)
{
    return InsertLinesAt(source, headerEnd(source), text);
}

std::string ShaderVorper::insertAfterVersion(std::string const& source, std::string const& text)
{
    std::string const code = CodeOf(source);
    std::string::size_type first = 0;
    while (first < code.size() && IsBlank(code[first]))
        ++first;
    return InsertLinesAt(source, DirectiveAt(code, first) == "version" ? NextLineFrom(code, first) : 0, text);
}

std::string ShaderVorper::addOutputSwizzle(std::string const& source)
{
    std::string text = source;
    std::string::size_type const p = findRoutine(CodeOf(source), "main", Entry, 0);
    if (p == std::string::npos)
        return text;

    text.replace(p, 4, "repl_main");
    text += "\nvoid main() { repl_main(); gl_FragColor = gl_FragColor.argb; }";
    return text;
}

std::string ShaderVorper::addTextureFlip(std::string const& source)
{
    return SwizzleCalls(source, "texture2D");
}

std::string ShaderVorper::addTextureLodFlip(std::string const& source)
{
    return SwizzleCalls(source, "texture2DLod");
}

std::string ShaderVorper::replaceCubemaps(std::string const& source)
{
    // Constants without a suffix: GLSL before 1.30 warns about one, and GLSL ES refuses it.
    std::string const uv = "$vec2 uv = vec2( (atan( b.x, b.z ) + 3.141526)/6.283052, acos(b.y)/3.141526 );";
    return RouteCalls(source, "textureCube",
                      "$vec4 repl_textureCube(sampler2D a,$vec3 b) { " + uv +
                          " return texture2D(a,uv).SWIZZLE; } "
                          "$vec4 repl_textureCube(sampler2D a,$vec3 b,$float c) { " +
                          uv + " return texture2D(a,uv,c).SWIZZLE; }",
                      "samplerCube");
}
