/*
 * Turns expression text into instructions in two passes. The first walks the characters through
 * m_Pos, from sums down to products, signs and primaries, and keeps finished subtrees on
 * m_TreeStack: an operator takes its operands off that stack and puts the joined node back, so a
 * complete parse leaves one tree. The second, Compile, visits the tree and writes code and
 * constants to the caller's ExpressionPreprocessed. Errors leave from any depth through Fail,
 * which throws a bool that Parse catches. Blanks are skipped after a token, so the parse methods
 * start on a non-blank character.
 */
#include "HexEditor/core/ExpressionParser.h"

#include <wx/intl.h>

#include <cwctype>

using namespace Expression;

namespace {

constexpr long double kPi = 3.14159265358979323846264338327950288L;
constexpr long double kE = 2.71828182845904523536028747135266250L;
constexpr long double kHalfPi = 1.57079632679489661923132169163975144L;

// The load type goes into the instruction and describes the stored bytes; result is the widened
// type the rest of the tree works with. A char is read as tpChar but takes part in arithmetic as
// tpLongLong.
struct MemoryKeyword {
    const wchar_t* name;
    valueType load;
    valueType result;
};

// Tried in this order.
const MemoryKeyword kMemoryKeywords[] = {
    {L"char", tpChar, tpLongLong},     {L"byte", tpByte, tpQword},
    {L"short", tpShort, tpLongLong},   {L"word", tpWord, tpQword},
    {L"long", tpLong, tpLongLong},     {L"dword", tpDword, tpQword},
    {L"llong", tpLongLong, tpLongLong}, {L"qword", tpQword, tpQword},
    {L"float", tpFloat, tpLongDouble}, {L"double", tpDouble, tpLongDouble},
    {L"ldouble", tpLongDouble, tpLongDouble},
};

// Counts one level of recursion for as long as it lives.
class NestingGuard {
public:
    explicit NestingGuard(int& depth) : m_depth(depth) { ++m_depth; }
    ~NestingGuard() { --m_depth; }

private:
    int& m_depth;
};

}  // namespace

// A node owns its operands, so deleting the root frees the tree. The recursion is as deep as the
// tree is high, which the check in Push bounds.
ExpressionParser::TreeNode::~TreeNode() {
    delete m_FirstSub;
    delete m_SecondSub;
}

ExpressionParser::~ExpressionParser() {
    for (TreeNode* node : m_TreeStack) delete node;
}

bool ExpressionParser::Parse(const wxString& text, ExpressionPreprocessed& code) {
    m_ErrorText.clear();
    m_Code = &code;
    m_Text = text;
    m_Pos = m_Text.wc_str();
    for (TreeNode* node : m_TreeStack) delete node;
    m_TreeStack.clear();
    m_ArgIndex.clear();
    m_Nesting = 0;
    code.m_Args.clear();
    code.m_Code.clear();
    try {
        ParseAll();
        wxASSERT_MSG(m_TreeStack.size() == 1, "m_TreeStack.size() == 1");
        // From here the tree belongs to this pointer and not to m_TreeStack, so if Compile fails
        // the unwinding frees it before the catch block runs.
        std::unique_ptr<TreeNode> tree(Pop());
        Compile(tree.get());
        // The root gets no final conversion, so the kind of the result follows the expression: @
        // leaves an unsigned value, @ + 1 a signed one.
        code.m_Code.push_back(Instruction{opEnd, tpNone, 0});
        return true;
    } catch (bool) {
        for (TreeNode* node : m_TreeStack) delete node;
        m_TreeStack.clear();
        code.m_Args.clear();
        code.m_Code.clear();
        return false;
    }
}

void ExpressionParser::Fail(const wxString& message) {
    m_ErrorText = message;
    throw false;
}

void ExpressionParser::SkipBlanks() {
    while (*m_Pos && std::iswspace(static_cast<wint_t>(*m_Pos))) ++m_Pos;
}

void ExpressionParser::Expect(wchar_t ch) {
    if (*m_Pos != ch) Fail(wxString::Format(_("'%s' expected"), wxString(ch)));
    ++m_Pos;
    SkipBlanks();
}

// On a mismatch m_Pos stays put, so the caller can try another word. The terminating zero of the
// text counts as a mismatch and stops the comparison. No word boundary is checked, so a keyword
// that begins with another one would have to be tried before the shorter one.
bool ExpressionParser::MatchKeyword(const wchar_t* keyword) {
    const wchar_t* p = m_Pos;
    for (; *keyword; ++keyword, ++p)
        if (*p != *keyword) return false;
    m_Pos = p;
    SkipBlanks();
    return true;
}

void ExpressionParser::ParseAll() {
    SkipBlanks();
    ParseExpression();
    if (*m_Pos) Fail(wxString::Format(_("Unexpected character '%c'"), *m_Pos));
}

// Groups from left to right, with subtraction built as negate and add: 10 - 4 - 3 becomes (10 +
// -4) + -3 = 3. The right operand was pushed last, so TopType(0) is its type and TopType(1) that
// of the left.
void ExpressionParser::ParseExpression() {
    ParseTerm();
    for (;;) {
        if (*m_Pos == L'+') {
            ++m_Pos;
            SkipBlanks();
            ParseTerm();
            PushBinary(opAdd, TwoOperandType(TopType(1), TopType(0)));
        } else if (*m_Pos == L'-') {
            ++m_Pos;
            SkipBlanks();
            ParseTerm();
            // An unsigned right term is negated as a signed one, which makes an integer sum signed
            // too: with the position at 2, @ - 5 is -3 and not a huge unsigned number.
            const valueType t = TopType(0) == tpQword ? tpLongLong : TopType(0);
            PushUnary(opNeg, t, t, t);
            PushBinary(opAdd, TwoOperandType(TopType(1), TopType(0)));
        } else {
            return;
        }
    }
}

// Two integers divide as integers, so 7 / 2 * 2 is 6, while 7.0 / 2 * 2 is 7.
void ExpressionParser::ParseTerm() {
    ParseUnary();
    for (;;) {
        const wchar_t ch = *m_Pos;
        if (ch != L'*' && ch != L'/' && ch != L'%') return;
        ++m_Pos;
        SkipBlanks();
        ParseUnary();
        // The remainder works on integers, so a floating operand is converted to tpLongLong;
        // tpQword is kept if both sides have it.
        if (ch == L'%')
            PushBinary(opMod, TopType(1) == tpQword && TopType(0) == tpQword ? tpQword : tpLongLong);
        else
            PushBinary(ch == L'*' ? opMul : opDiv, TwoOperandType(TopType(1), TopType(0)));
    }
}

void ExpressionParser::ParseUnary() {
    // Brackets, memory offsets and function arguments lead back here through ParseExpression, so
    // one counter covers all the recursion. A number inside 199 pairs of brackets reaches level
    // 200 and is accepted; one more pair is refused.
    NestingGuard guard(m_Nesting);
    if (m_Nesting > kMaxNesting) Fail(_("Expression is nested too deeply"));
    while (*m_Pos == L'+') {
        ++m_Pos;
        SkipBlanks();
    }
    if (*m_Pos == L'-') {
        ++m_Pos;
        SkipBlanks();
        ParseUnary();
        const valueType t = TopType(0) == tpQword ? tpLongLong : TopType(0);
        PushUnary(opNeg, t, t, t);
        return;
    }
    ParsePrimary();
}

void ExpressionParser::ParsePrimary() {
    if (*m_Pos == L'(') {
        ++m_Pos;
        SkipBlanks();
        ParseExpression();
        if (*m_Pos != L')') Fail(wxString::Format(_("'%c' expected"), L')'));
        ++m_Pos;
        SkipBlanks();
        return;
    }
    if (*m_Pos == L'@') {
        ++m_Pos;
        SkipBlanks();
        PushLeaf(opPushCur, tpQword, Value());
        return;
    }
    if (MatchKeyword(L"cur")) {
        PushLeaf(opPushCur, tpQword, Value());
        return;
    }
    // An alternative that returns false has consumed nothing, so the next one starts from the same
    // character. Once a keyword is recognized, errors go through Fail instead.
    if (ParseNumber() || ParseConstant() || ParseMemoryRead() || ParseFunction()) return;
    Fail(_("Number, '@', constant, memory read or '(' expected"));
}

// The decimal point decides the type: 2 is tpLongLong, while 2. and 2.0 are tpLongDouble. A sign
// is not part of the literal; ParseUnary handles it.
bool ExpressionParser::ParseNumber() {
    const wchar_t first = *m_Pos;
    if ((first < L'0' || first > L'9') && first != L'.') return false;
    unsigned long long integer = 0;
    while (*m_Pos >= L'0' && *m_Pos <= L'9') integer = integer * 10 + (*m_Pos++ - L'0');
    if (*m_Pos != L'.') {
        SkipBlanks();
        PushLeaf(opLoadArg, tpLongLong, Value::Signed(static_cast<long long>(integer)));
        return true;
    }
    ++m_Pos;
    long double value = static_cast<long double>(static_cast<long long>(integer));
    // The weight of the next digit: 2.25 adds 2 * 0.1 and then 5 * 0.01 to 2.
    long double step = 0.1L;
    while (*m_Pos >= L'0' && *m_Pos <= L'9') {
        value += (*m_Pos++ - L'0') * step;
        step *= 0.1L;
    }
    SkipBlanks();
    PushLeaf(opLoadArg, tpLongDouble, Value::Floating(value));
    return true;
}

bool ExpressionParser::ParseConstant() {
    if (m_Pos[0] == L'P' && m_Pos[1] == L'I') {
        m_Pos += 2;
        SkipBlanks();
        PushLeaf(opLoadArg, tpLongDouble, Value::Floating(kPi));
        return true;
    }
    if (*m_Pos == L'E') {
        ++m_Pos;
        SkipBlanks();
        PushLeaf(opLoadArg, tpLongDouble, Value::Floating(kE));
        return true;
    }
    return false;
}

bool ExpressionParser::ParseMemoryRead() {
    for (const MemoryKeyword& keyword : kMemoryKeywords) {
        if (!MatchKeyword(keyword.name)) continue;
        if (*m_Pos != L'[') Fail(wxString::Format(_("'%s' expected"), "["));
        ++m_Pos;
        SkipBlanks();
        ParseExpression();
        if (*m_Pos != L']') Fail(wxString::Format(_("'%s' expected"), "]"));
        ++m_Pos;
        SkipBlanks();
        // The offset is converted to tpQword before the load, whatever type it was computed in.
        PushUnary(opLoadMem, keyword.result, tpQword, keyword.load);
        return true;
    }
    return false;
}

bool ExpressionParser::ParseFunction() {
    // A name's position here is its case number below, so the loop bound, the tests for 6 and 7
    // and the switch must change together with this table.
    static const wchar_t* const names[] = {L"sin", L"cos", L"tan", L"tg",
                                           L"ln",  L"ctg", L"pow", L"log"};
    int which = -1;
    for (int i = 0; i < 8 && which < 0; ++i)
        if (MatchKeyword(names[i])) which = i;
    if (which < 0) return false;
    if (*m_Pos != L'(') Fail(wxString::Format(_("'%s' expected"), "("));
    ++m_Pos;
    SkipBlanks();
    ParseExpression();
    if (which == 6 || which == 7) {  // pow, log: two arguments
        if (*m_Pos != L',') Fail(wxString::Format(_("'%s' expected"), ","));
        ++m_Pos;
        // The logarithm of the first argument has to be pushed now, while that argument is on top
        // of the tree stack; once the second is parsed, PushUnary would wrap that one.
        if (which == 7) PushUnary(opLn, tpLongDouble, tpLongDouble, tpLongDouble);
        SkipBlanks();
        ParseExpression();
    }
    if (*m_Pos != L')') Fail(wxString::Format(_("'%s' expected"), ")"));
    ++m_Pos;
    SkipBlanks();
    switch (which) {
    case 0: PushUnary(opSin, tpLongDouble, tpLongDouble, tpLongDouble); break;
    case 1: PushUnary(opCos, tpLongDouble, tpLongDouble, tpLongDouble); break;
    case 2:
    case 3: PushUnary(opTan, tpLongDouble, tpLongDouble, tpLongDouble); break;
    case 4: PushUnary(opLn, tpLongDouble, tpLongDouble, tpLongDouble); break;
    case 5:  // ctg(a) = -tan(a + pi/2)
        // This leaf is tpLongDouble, which makes the sum floating even for an integer argument.
        PushLeaf(opLoadArg, tpLongDouble, Value::Floating(kHalfPi));
        PushBinary(opAdd, TwoOperandType(TopType(1), TopType(0)));
        PushUnary(opTan, tpLongDouble, tpLongDouble, tpLongDouble);
        PushUnary(opNeg, tpLongDouble, tpLongDouble, tpLongDouble);
        break;
    case 6: PushBinary(opPow, tpLongDouble); break;
    case 7:  // log(a, b) = ln(a) / ln(b)
        // Wraps the second argument; the first got its opLn at the comma. log(8, 2) is about 2.08
        // / 0.69 = 3.
        PushUnary(opLn, tpLongDouble, tpLongDouble, tpLongDouble);
        PushBinary(opDiv, TwoOperandType(TopType(1), TopType(0)));
        break;
    }
    return true;
}

// Floating wins over integer and signed over unsigned. Node types are limited to tpLongLong,
// tpQword and tpLongDouble, so the last line is reached when both are tpQword.
valueType ExpressionParser::TwoOperandType(valueType a, valueType b) {
    if (a == tpLongDouble || b == tpLongDouble) return tpLongDouble;
    if (a == tpLongLong || b == tpLongLong) return tpLongLong;
    return tpQword;
}

// Takes ownership at once, so a refused node is freed with its operands. The limit also bounds the
// recursion in Compile: a chain such as 1+1+1 grows one level per plus, without any nesting.
void ExpressionParser::Push(TreeNode* node) {
    std::unique_ptr<TreeNode> owned(node);
    if (node->m_Height > kMaxTreeHeight) Fail(_("Expression is nested too deeply"));
    m_TreeStack.push_back(owned.release());
}

ExpressionParser::TreeNode* ExpressionParser::Pop() {
    wxASSERT_MSG(!m_TreeStack.empty(), "!m_TreeStack.empty()");
    TreeNode* node = m_TreeStack.back();
    m_TreeStack.pop_back();
    return node;
}

ExpressionParser::TreeNode* ExpressionParser::Top(int pos) {
    wxASSERT_MSG(static_cast<int>(m_TreeStack.size()) > pos, "(int)m_TreeStack.size() > pos");
    return m_TreeStack[m_TreeStack.size() - 1 - static_cast<size_t>(pos)];
}

void ExpressionParser::PushLeaf(opcode op, valueType type, const Value& value) {
    auto* node = new TreeNode;
    node->m_Type = type;
    // The zero argument is provisional for opLoadArg: Compile fills in the constant's index.
    node->m_Op = Instruction{op, static_cast<uint8_t>(op == opLoadArg ? type : tpNone), 0};
    node->m_ArgValue = value;
    Push(node);
}

// type is what the node yields, opType what its operand is converted to first, and insType what
// the instruction carries. They differ for opLoadMem, which takes a tpQword address.
void ExpressionParser::PushUnary(opcode op, valueType type, valueType opType, uint8_t insType) {
    auto* node = new TreeNode;
    node->m_Type = type;
    node->m_OpType = opType;
    node->m_Op = Instruction{op, insType, 0};
    node->m_FirstSub = Pop();
    node->m_Height = node->m_FirstSub->m_Height + 1;
    Push(node);
}

void ExpressionParser::PushBinary(opcode op, valueType type) {
    auto* node = new TreeNode;
    node->m_Type = type;
    node->m_OpType = type;
    node->m_Op = Instruction{op, static_cast<uint8_t>(type), 0};
    // The right operand is on top, so it must be popped first; swapping these two lines would turn
    // a / b into b / a.
    node->m_SecondSub = Pop();
    node->m_FirstSub = Pop();
    node->m_Height = std::max(node->m_FirstSub->m_Height, node->m_SecondSub->m_Height) + 1;
    Push(node);
}

// Emits operands before their operator, left before right, as the executor expects the right one
// on top. Equal constants share a slot, so 2 * 2 stores one. byte[ @ ] * 2 gives PushCur, LoadMem
// byte, Conv qword to long long, LoadArg 0, Mul.
void ExpressionParser::Compile(TreeNode* node) {
    if (node->m_Op.m_OpCode == opLoadArg) {
        auto found = m_ArgIndex.find(node->m_ArgValue);
        if (found == m_ArgIndex.end()) {
            // The index is a signed 16-bit field of the instruction.
            if (m_Code->m_Args.size() > 0x7FFF) Fail(_("Too many constants in the expression"));
            m_Code->m_Args.push_back(node->m_ArgValue);
            found = m_ArgIndex.emplace(node->m_ArgValue, static_cast<int>(m_Code->m_Args.size() - 1))
                        .first;
        }
        node->m_Op.m_OpArg = static_cast<int16_t>(found->second);
    }
    if (node->m_FirstSub) CompileAs(node->m_FirstSub, node->m_OpType);
    if (node->m_SecondSub) CompileAs(node->m_SecondSub, node->m_OpType);
    m_Code->m_Code.push_back(node->m_Op);
}

// Puts the conversion right behind the operand's code, while its value is still on top of the
// run-time stack. The source type goes into the high four bits and the target into the low four.
void ExpressionParser::CompileAs(TreeNode* node, valueType type) {
    Compile(node);
    if (node->m_Type != type)
        m_Code->m_Code.push_back(
            Instruction{opConv, static_cast<uint8_t>((node->m_Type << 4) | type), 0});
}

// The literals join into one message, so editing a single line changes the key under which its
// translation is found.
wxString ExpressionParser::GetHelp() {
    return _("Recognized operators: +, -, *, /, %, ()\n"
             "Available constants: PI, E\n"
             "Current location in the data: @, cur\n"
             "Reading at given offset:\n"
             "    byte[ <offset> ] - read unsigned byte\n"
             "    char[ <offset> ] - read signed byte\n"
             "    word[ <offset> ] - read unsigned word\n"
             "    short[ <offset> ] - read signed word\n"
             "    dword[ <offset> ] - read unsigned dword\n"
             "    long[ <offset> ] - read signed dword\n"
             "    qword[ <offset> ] - read unsigned qword\n"
             "    llong[ <offset> ] - read signed qword\n"
             "    float[ <offset> ] - read float\n"
             "    double[ <offset> ] - read double\n"
             "    ldouble[ <offset> ] - read long double\n"
             "Functions:\n"
             "    sin(a), cos(a), tan(a), ctg(a) - a is angle in radians\n"
             "    pow(a, b)\n"
             "    ln(a), log(a,b)\n"
             "\n"
             "Example:\n"
             "    word[ 4 * dword[ @ ] + 128 ]\n"
             "  This code will read dword value at current cursor\n"
             "  position, multiply it by 4 and add 128 to it,\n"
             "  the result will be used as address to read word value");
}
