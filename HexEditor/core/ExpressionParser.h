#pragma once
// Compiles the text of a hex-editor expression ("byte[ @ ] * 2") into stack-machine code: a
// recursive-descent parser that builds a typed tree, then emits it in post-order with the
// conversions each operator needs.

#include "HexEditor/core/ExpressionPreprocessed.h"

#include <wx/string.h>

#include <map>
#include <memory>
#include <vector>

class ExpressionParser {
public:
    ExpressionParser() = default;
    ~ExpressionParser();

    // True when the whole text parsed; code then holds its instructions and constants. On a
    // failure code is empty and GetError tells why.
    bool Parse(const wxString& text, ExpressionPreprocessed& code);
    wxString GetError() const { return m_ErrorText; }
    static wxString GetHelp();

    // Deeper nesting or longer operator chains than these are refused with a parse error, so no
    // input can exhaust the stack.
    static constexpr int kMaxNesting = 200;
    static constexpr int kMaxTreeHeight = 1000;

private:
    struct TreeNode {
        Expression::valueType m_Type = Expression::tpNone;
        Expression::valueType m_OpType = Expression::tpNone;
        Expression::Instruction m_Op;
        TreeNode* m_FirstSub = nullptr;
        TreeNode* m_SecondSub = nullptr;
        Expression::Value m_ArgValue;
        int m_Height = 1;
        ~TreeNode();
    };

    void ParseAll();
    void ParseExpression();
    void ParseTerm();
    void ParseUnary();
    void ParsePrimary();
    bool ParseNumber();
    bool ParseConstant();
    bool ParseMemoryRead();
    bool ParseFunction();
    bool MatchKeyword(const wchar_t* keyword);
    [[noreturn]] void Fail(const wxString& message);
    void Compile(TreeNode* node);
    void CompileAs(TreeNode* node, Expression::valueType type);

    void SkipBlanks();
    void Expect(wchar_t ch);
    void Push(TreeNode* node);
    TreeNode* Pop();
    TreeNode* Top(int pos = 0);
    Expression::valueType TopType(int pos = 0) { return Top(pos)->m_Type; }
    void PushLeaf(Expression::opcode op, Expression::valueType type, const Expression::Value& value);
    void PushUnary(Expression::opcode op, Expression::valueType type, Expression::valueType opType,
                   uint8_t insType);
    void PushBinary(Expression::opcode op, Expression::valueType type);
    static Expression::valueType TwoOperandType(Expression::valueType a, Expression::valueType b);

    wxString m_ErrorText;
    ExpressionPreprocessed* m_Code = nullptr;
    const wchar_t* m_Pos = nullptr;
    std::vector<TreeNode*> m_TreeStack;
    std::map<Expression::Value, int> m_ArgIndex;
    int m_Nesting = 0;
    wxString m_Text;  // keeps the wide characters m_Pos walks alive
};
