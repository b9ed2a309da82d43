// Hex-editor expressions: any text through the parser, and whatever compiles run over a small
// content at its edges and in an expression search. A first byte of 0xFF instead runs the rest
// as raw instructions, which the executor must refuse safely. Either way the search's block
// runner must match exactly where the executor does.
#include "HexEditor/core/ExpressionBatch.h"
#include "HexEditor/core/ExpressionParser.h"
#include "HexEditor/core/FileContentBuffered.h"
#include "HexEditor/core/HexSearch.h"
#include "fuzz/support/FuzzSupport.h"

#include <cstdlib>
#include <cstring>

namespace {

FileContentBuffered* g_content = nullptr;

void RunAt(ExpressionExecutor& executor, uint64_t position) {
    executor.m_Position = position;
    const bool ok = executor.Run();
    if (ok != (executor.m_Result == Expression::errNone)) std::abort();
    if (ok && executor.m_Stack.size() != 1) std::abort();
    if (!ok && (executor.m_Result < 1 || executor.m_Result > 8)) std::abort();
    unsigned long long u;
    long long s;
    long double f;
    const int kinds = executor.GetUnsigned(u) + executor.GetSigned(s) + executor.GetFloat(f);
    if (ok && kinds != 1) std::abort();
    if (executor.GetErrorText().empty()) std::abort();
}

// The block runner against the executor at every position of the content and a few past it.
void CompareRunners(ExpressionExecutor& executor, const ExpressionPreprocessed& code) {
    constexpr uint64_t kPositions = 80;
    unsigned char batchMatch[kPositions] = {};
    ExpressionBatch batch;
    const bool prepared = batch.Prepare(code);
    if (prepared) {
        ContentWindow window(*g_content);
        window.Cover(0, kPositions + ExpressionBatch::kReachAfter, true);
        batch.Run(0, kPositions, window, batchMatch);
    }
    for (uint64_t at = 0; at < kPositions; ++at) {
        executor.m_Position = at;
        unsigned long long u;
        long long s;
        long double f;
        const bool match = executor.Run() && ((executor.GetUnsigned(u) && u == 0) ||
                                              (executor.GetSigned(s) && s == 0) || (executor.GetFloat(f) && f == 0.0L));
        if (match != (batchMatch[at] != 0)) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::Initialize();
    std::string bytes;
    for (int i = 0; i < 64; ++i) bytes += static_cast<char>(i * 37);
    const wxString path = fuzzing::WriteInput("expression-content.bin",
                                              reinterpret_cast<const uint8_t*>(bytes.data()),
                                              bytes.size());
    g_content = new FileContentBuffered;
    if (!g_content->ReadFile(path)) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ExpressionPreprocessed code;
    ExpressionExecutor executor;
    executor.m_Code = &code;
    executor.m_Content = g_content;
    if (size && data[0] == 0xFF) {
        // Raw code: four bytes an instruction, three constants of each kind.
        code.m_Args = {Expression::Value::Signed(-3), Expression::Value::Unsigned(7),
                       Expression::Value::Floating(0.5L)};
        for (size_t i = 1; i + 4 <= size && code.m_Code.size() < 256; i += 4) {
            int16_t arg;
            std::memcpy(&arg, data + i + 2, 2);
            code.m_Code.push_back(Expression::Instruction{data[i], data[i + 1], arg});
        }
        code.DumpCode();
        for (uint64_t at : {uint64_t(0), uint64_t(63), uint64_t(64), ~uint64_t(0)}) RunAt(executor, at);
        CompareRunners(executor, code);
        return 0;
    }
    // The text as the field holds it: one character a byte (Latin-1, so every byte is one).
    const wxString text(reinterpret_cast<const char*>(data), wxConvISO8859_1, size);
    ExpressionParser parser;
    if (!parser.Parse(text, code)) {
        if (parser.GetError().empty() || !code.m_Code.empty() || !code.m_Args.empty()) std::abort();
        return 0;
    }
    if (code.m_Code.empty() || code.m_Code.back().m_OpCode != Expression::opEnd) std::abort();
    if (code.DumpCode().empty()) std::abort();
    code.DumpArgs();
    for (uint64_t at : {uint64_t(0), uint64_t(1), uint64_t(63), uint64_t(64), ~uint64_t(0)})
        RunAt(executor, at);
    CompareRunners(executor, code);
    uint64_t offset = 10;
    hexsearch::SearchExpression(*g_content, code, hexsearch::fromBeginning, hexsearch::down,
                                offset, nullptr);
    if (offset >= 64) std::abort();
    return 0;
}
