#pragma once
// Where the parentheses of GLSL code close, in every way the preprocessor may take through its
// conditional blocks.

#include "engine/GlslText.h"

#include <string>
#include <utility>
#include <vector>

namespace GlslText
{

// Where each opening parenthesis of the code closes, in every way the preprocessor may take through
// the conditional blocks: each branch of an #if starts from the parentheses open before it, and after
// its #endif the parentheses any of its branches left open may be the open ones; a branch that is
// never taken (#if 0, what follows #if 1) is no way at all. Parentheses of a directive pair on its
// own line (a #define's body closes its calls there). The open parentheses of each way are a stack
// shared with the ways it came from (a node per parenthesis, linked to the one open before it), so a
// branch starts from its block's ways at no cost, and the text is read once.
struct Pairing
{
    // Opening and closing parenthesis, by opening and by closing position.
    std::vector<std::pair<std::string::size_type, std::string::size_type>> m_ByOpen;
    std::vector<std::pair<std::string::size_type, std::string::size_type>> m_ByClose;
    // Where the ways grew too many to follow, or npos.
    std::string::size_type m_Tangled = std::string::npos;
};

Pairing PairParentheses(std::string const& code, std::vector<LogicalLine> const& lines);

// The positions paired with `at` in one of the pairing's lists.
std::vector<std::string::size_type>
PairedWith(std::vector<std::pair<std::string::size_type, std::string::size_type>> const& pairs,
           std::string::size_type at);

} // namespace GlslText
