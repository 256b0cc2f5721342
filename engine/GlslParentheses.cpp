/*
 * Pairs the parentheses of GLSL code along every path the preprocessor may take through its
 * conditional blocks, reading the logical lines once. Each path is the top of a linked stack of
 * nodes: an opening parenthesis pushes a node on every path, and a closing one pops every path and
 * records a pair for each. A stack of blocks keeps the paths from before each #if and from the end
 * of each live branch, so that #endif can merge them. PairedWith then looks positions up in the
 * sorted pair lists.
 */
#include "engine/GlslParentheses.h"

#include <algorithm>

namespace GlslText
{

namespace
{

// Past this many distinct paths, the smallest stack tops are kept and the rest are dropped, so the
// work per parenthesis stays bounded.
constexpr std::size_t kMostWays = 16;

// The condition of an #if or #elif at `hash`, without the blanks around it: "0" and "1" are all the
// pairing reads of it.
std::string ConditionOf(std::string const& code, std::string::size_type hash, std::string::size_type end)
{
    // Skips the "#", the blanks and the directive name: "#if 0" gives "0", and a directive with
    // nothing after its name gives an empty string.
    std::string::size_type p = hash + 1;
    while (p < end && (code[p] == ' ' || code[p] == '\t'))
        ++p;
    while (p < end && EndsIdentifier(code[p]) && code[p] != '.')
        ++p;
    std::string::size_type const first = code.find_first_not_of(" \t\\\r\n", p);
    std::string::size_type const last = code.find_last_not_of(" \t\\\r\n", end - 1);
    // The check first < end keeps text from a later line out when the directive has no condition.
    return first < end && last != std::string::npos && last >= first ? code.substr(first, last - first + 1)
                                                                     : std::string();
}

} // namespace

Pairing PairParentheses(std::string const& code, std::vector<LogicalLine> const& lines)
{
    // An opened parenthesis on one path, with the index of the node open below it; -1 marks the
    // bottom of the stack.
    struct Node
    {
        std::string::size_type m_Open;
        long m_Below;
    };
    // m_Start holds the paths as they were at the #if, and m_Ends gathers the paths at the end of
    // each branch that can be compiled.
    struct Block
    {
        std::vector<long> m_Start;
        std::vector<long> m_Ends;
        // A branch so far is taken whatever is defined (an #else, an #if 1): none after it is, and
        // the block is never passed over whole.
        bool m_Taken;
        // The current branch is never taken (an #if 0, a branch after a taken one).
        bool m_Dead;
    };
    std::vector<Node> nodes;
    // At the start there is one path with an empty stack; each entry is a path's top node index,
    // or -1 when that stack is empty.
    std::vector<long> ways = {-1};
    std::vector<Block> blocks;
    // How many of the open blocks are in a branch that is never taken: their code is never compiled.
    std::size_t dead = 0;
    Pairing pairing;
    // Sorting and removing duplicates merges paths that reach the same top, as when a ")" pops two
    // paths down to a shared node.
    auto const settle = [&](std::vector<long>& tops, std::string::size_type at)
    {
        std::sort(tops.begin(), tops.end());
        tops.erase(std::unique(tops.begin(), tops.end()), tops.end());
        if (tops.size() > kMostWays)
        {
            tops.resize(kMostWays);
            // Only the first place where paths were dropped is recorded.
            if (pairing.m_Tangled == std::string::npos)
                pairing.m_Tangled = at;
        }
    };
    for (LogicalLine const& line : lines)
    {
        if (line.m_Directive)
        {
            std::string::size_type const hash = code.find('#', line.m_Start);
            std::string const directive = DirectiveAt(code, hash);
            std::string const condition = directive == "if" || directive == "elif" ? ConditionOf(code, hash, line.m_End)
                                          : directive == "else"                    ? "1"
                                                                                   : "";
            if (OpensConditional(directive))
            {
                // #ifdef and #ifndef leave the condition empty, so their first branch is neither
                // always taken nor never taken.
                blocks.push_back({ways, {}, condition == "1", condition == "0"});
                dead += blocks.back().m_Dead;
            }
            else if ((directive == "elif" || directive == "else" || directive == "endif") && !blocks.empty())
            {
                Block& block = blocks.back();
                // A dead branch adds no path, because its parentheses were never read.
                if (!block.m_Dead)
                    block.m_Ends.insert(block.m_Ends.end(), ways.begin(), ways.end());
                dead -= block.m_Dead;
                // Every branch, and the #endif, restart from the paths from before the #if.
                ways = block.m_Start;
                if (directive == "endif")
                {
                    // When some branch is always taken, the block cannot be skipped, so only the
                    // branch ends remain; otherwise the paths that skip every branch stay too. For
                    // example, #ifdef A holding one "(" and starting from {-1} leaves {-1, that
                    // node} after #endif.
                    if (block.m_Taken)
                        ways = block.m_Ends;
                    else
                        ways.insert(ways.end(), block.m_Ends.begin(), block.m_Ends.end());
                    settle(ways, line.m_Start);
                    blocks.pop_back();
                }
                else
                {
                    // After a taken branch (#if 1, or an earlier #else), every later branch is
                    // dead.
                    block.m_Dead = block.m_Taken || condition == "0";
                    block.m_Taken = block.m_Taken || condition == "1";
                    dead += block.m_Dead;
                }
            }
            // A directive's parentheses pair on its own line with a plain stack, even inside a
            // dead block; a ")" with nothing open is skipped.
            std::vector<std::string::size_type> open;
            for (std::string::size_type i = line.m_Start; i < line.m_End; ++i)
                if (code[i] == '(')
                    open.push_back(i);
                else if (code[i] == ')' && !open.empty())
                {
                    pairing.m_ByOpen.push_back({open.back(), i});
                    open.pop_back();
                }
            continue;
        }
        // Code inside a dead branch is never read.
        for (std::string::size_type i = line.m_Start; i < line.m_End && dead == 0; ++i)
        {
            if (code[i] == '(')
                for (long& top : ways)
                {
                    // There is one node per path, so a "(" reached by three paths makes three
                    // nodes at the same position.
                    nodes.push_back({i, top});
                    top = long(nodes.size()) - 1;
                }
            else if (code[i] == ')')
            {
                // On a path whose stack is empty, this ")" stays unpaired.
                for (long& top : ways)
                    if (top >= 0)
                    {
                        pairing.m_ByOpen.push_back({nodes[std::size_t(top)].m_Open, i});
                        top = nodes[std::size_t(top)].m_Below;
                    }
                if (ways.size() > 1)
                    settle(ways, i);
            }
        }
    }
    // A pair found on several paths is kept once; m_ByClose holds the same pairs swapped and
    // sorted by closing position.
    std::sort(pairing.m_ByOpen.begin(), pairing.m_ByOpen.end());
    pairing.m_ByOpen.erase(std::unique(pairing.m_ByOpen.begin(), pairing.m_ByOpen.end()), pairing.m_ByOpen.end());
    for (auto const& pair : pairing.m_ByOpen)
        pairing.m_ByClose.push_back({pair.second, pair.first});
    std::sort(pairing.m_ByClose.begin(), pairing.m_ByClose.end());
    return pairing;
}

std::vector<std::string::size_type>
PairedWith(std::vector<std::pair<std::string::size_type, std::string::size_type>> const& pairs,
           std::string::size_type at)
{
    std::vector<std::string::size_type> paired;
    // Because the list is sorted, lower_bound on (at, 0) finds the first pair that starts at `at`;
    // the result is empty when none does, and has several positions when paths disagree.
    for (auto i = std::lower_bound(pairs.begin(), pairs.end(), std::make_pair(at, std::string::size_type(0)));
         i != pairs.end() && i->first == at; ++i)
        paired.push_back(i->second);
    return paired;
}

} // namespace GlslText
