#pragma once
// Reading GLSL source as its preprocessor does, without parsing it: blanks, identifiers, line ends
// of every style, comments, directives, logical lines (continuations joined) and the names #define
// lines give. The shader rewrites, their check and the parenthesis pairing read text through these.

#include <string>
#include <vector>

namespace GlslText
{

// The C locale's whitespace class, without locale lookups; bytes above 0x7F are never whitespace.
bool IsBlank(char c);

// A letter, digit or "_" continues an identifier, and "." makes it a field or swizzle; any other
// character (an operator, a comma, "?", ":", "[", whitespace...) can stand before a call.
bool EndsIdentifier(char c);

// The length of the line end at i, 0 when there is none: GLSL ends a line with a carriage return, a
// line feed, or either pair of them, and a pair is one line end.
std::string::size_type LineEndAt(std::string const& text, std::string::size_type i);

// Where the line that holds i ends (the position of its line end), or the length of the text.
std::string::size_type LineEndFrom(std::string const& text, std::string::size_type i);

// Where the line that holds i ends, past any line continuations: a backslash just before a line end
// joins the next line to it, in every GLSL version Mesa compiles.
std::string::size_type LogicalLineEndFrom(std::string const& text, std::string::size_type i);

// Where the line after the line that holds i starts, or the length of the text.
std::string::size_type NextLineFrom(std::string const& text, std::string::size_type i);

// The text with every comment turned into blanks, position for position: searches run on it, so
// that a name in a comment is never found and a comment next to a name counts as whitespace, as
// the compiler's preprocessor treats it. Line ends inside block comments become blanks too, so
// that the lines left are the lines the preprocessor sees.
std::string CodeOf(std::string const& text);

// The name of the directive at p ("#", optional blanks, a name), or empty when p holds none.
std::string DirectiveAt(std::string const& code, std::string::size_type p);

// #if, #ifdef and #ifndef: the directives that open a conditional block.
bool OpensConditional(std::string const& directive);

// Whether `word` stands at p as a whole word.
bool IsWordAt(std::string const& code, std::string::size_type p, std::string const& word);

// The word that ends just before `end`, past blanks.
std::string WordBefore(std::string const& code, std::string::size_type end);

// A line as the preprocessor reads it, continuations joined: where it starts, where its line end
// stands, and whether it is a directive.
struct LogicalLine
{
    std::string::size_type m_Start;
    std::string::size_type m_End;
    bool m_Directive;
};

std::vector<LogicalLine> LogicalLines(std::string const& code);

// The logical line that holds p.
std::size_t LineOf(std::vector<LogicalLine> const& lines, std::string::size_type p);

// The name a #define line gives its macro, and where that name stands; empty for any other line.
std::string DefinedName(std::string const& code, LogicalLine const& line, std::string::size_type* at = nullptr);

} // namespace GlslText
