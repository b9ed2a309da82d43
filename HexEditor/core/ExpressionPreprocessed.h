#pragma once
// A compiled expression (constants and stack-machine instructions) and the executor that runs it
// at positions of a file content.

#include "HexEditor/core/Expression.h"

#include <wx/string.h>

#include <cstdint>
#include <vector>

class FileContentBase;

class ExpressionPreprocessed {
public:
    ExpressionPreprocessed() = default;
    ~ExpressionPreprocessed() = default;

    // Diagnostic listings, one line per instruction or constant.
    wxString DumpCode() const;
    wxString DumpArgs() const;

    std::vector<Expression::Value> m_Args;
    std::vector<Expression::Instruction> m_Code;
};

class ExpressionExecutor {
public:
    ExpressionExecutor() = default;
    ~ExpressionExecutor() = default;

    // Runs m_Code at m_Position over m_Content; true when it ended with exactly one value.
    bool Run();

    bool GetUnsigned(unsigned long long& value) const;
    bool GetSigned(long long& value) const;
    bool GetFloat(long double& value) const;
    // The single value left, or SInt 0.
    Expression::Value GetResult() const;
    Expression::executionError GetResultCode() const { return m_Result; }
    // The result's message and the index of the instruction that ended the run.
    wxString GetErrorText() const;

    std::vector<Expression::Value> m_Stack;
    const ExpressionPreprocessed* m_Code = nullptr;
    int m_Pc = 0;
    FileContentBase* m_Content = nullptr;
    uint64_t m_Position = 0;
    Expression::executionError m_Result = Expression::errNone;

private:
    // One instruction; errNone to go on, otherwise the code that ends the run (End gives
    // errScript's opposite: see Run).
    Expression::executionError Step(bool& ended);
    Expression::executionError LoadMem(const Expression::Instruction& instruction);
};
