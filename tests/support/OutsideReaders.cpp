/*
 * Reads XLS and HTML files with outside programs: xlrd and LibreOffice for workbooks, Python's
 * HTML parser for pages. Each reader runs a small script through RunPython and treats a non-zero
 * exit code as failure. The xlrd and HTML readers parse the lines their script prints, so its
 * print format and the loop below it have to change together; the LibreOffice one reads the file
 * that was converted.
 */
#include "tests/support/OutsideReaders.h"

#include "tests/support/TestFiles.h"

#include <wx/filename.h>

#include <sstream>

namespace testing_support {

namespace {

std::string FromHex(const std::string& hex) {
    std::string out;
    // Two digits make one byte, so "4869" gives "Hi". An odd last digit is dropped, and a pair
    // that doesn't start with a hex digit makes stoi throw.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Prints an S line per sheet and a C line per filled cell, with tabs between the fields. Names and
// texts go as hex of their UTF-8, so a tab or line break in a cell can't split a line. A cell that
// holds something other than text, such as a number, ends the script with an error.
const char* const kXlrdDump = R"(
import sys, xlrd
book = xlrd.open_workbook(sys.argv[1])
for sheet in book.sheets():
    print('S\t' + sheet.name.encode('utf-8').hex())
    for r in range(sheet.nrows):
        for c in range(sheet.ncols):
            cell = sheet.cell(r, c)
            if cell.ctype == xlrd.XL_CELL_EMPTY:
                continue
            if cell.ctype != xlrd.XL_CELL_TEXT:
                sys.exit('cell %d,%d is not text' % (r, c))
            print('C\t%d\t%d\t%s' % (r, c, cell.value.encode('utf-8').hex()))
)";

}  // namespace

// GoogleTest finds this by its name and uses it to show a cell when a comparison fails.
void PrintTo(const XlsCell& cell, std::ostream* out) {
    *out << cell.sheet << "!" << cell.row << "," << cell.col << "=\"" << cell.text << "\"";
}

bool ReadXlsWithXlrd(const wxString& path, std::vector<XlsCell>& cells, std::vector<std::string>* sheets,
                     std::string* error) {
    std::string out;
    const int rc = RunPython(kXlrdDump, {path.utf8_string()}, &out);
    if (rc != 0) {
        if (error) *error = "xlrd failed: " + out;
        return false;
    }
    // The results are cleared only after the script succeeded, so on failure the caller's cells
    // and sheets stay as they were.
    cells.clear();
    if (sheets) sheets->clear();
    std::istringstream lines(out);
    std::string line, sheet;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string kind;
        std::getline(fields, kind, '\t');
        // An S line sets the sheet for the C lines after it. A C line with the fields 0, 2 and
        // 4869 becomes row 0, column 2, "Hi" on that sheet.
        if (kind == "S") {
            std::string hex;
            std::getline(fields, hex, '\t');
            sheet = FromHex(hex);
            if (sheets) sheets->push_back(sheet);
        } else if (kind == "C") {
            std::string r, c, hex;
            std::getline(fields, r, '\t');
            std::getline(fields, c, '\t');
            std::getline(fields, hex, '\t');
            cells.push_back({sheet, std::stoi(r), std::stoi(c), FromHex(hex)});
        }
    }
    return true;
}

std::vector<std::string> StrictHtmlProblems(const wxString& path) {
    // The script keeps a stack of open elements. When b and i are open and b is closed, it reports
    // that end tag once and cuts the stack back to before b, so later tags aren't blamed for the
    // same slip. A p counts as both inline and block, so a p inside a p is reported. At most 20
    // problems are printed.
    const char* const script = R"(
import sys, html.parser
VOID = {'area', 'base', 'br', 'col', 'embed', 'hr', 'img', 'input', 'link', 'meta', 'param', 'source', 'wbr'}
PARENTS = {'tr': {'table', 'tbody', 'thead', 'tfoot'}, 'td': {'tr'}, 'th': {'tr'}, 'tbody': {'table'},
           'thead': {'table'}, 'tfoot': {'table'}, 'li': {'ul', 'ol'}, 'dt': {'dl'}, 'dd': {'dl'}}
INLINE = {'a', 'b', 'em', 'font', 'i', 'span', 'strong', 'p'}
BLOCK = {'table', 'div', 'ul', 'ol', 'dl', 'p', 'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'hr'}
class Strict(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack, self.problems = [], []
    def problem(self, text):
        self.problems.append('line %d: %s (open: %s)' % (self.getpos()[0], text, ' '.join(self.stack[-4:])))
    def opened(self, tag):
        if tag in PARENTS and (not self.stack or self.stack[-1] not in PARENTS[tag]):
            self.problem('<%s> outside %s' % (tag, '/'.join(sorted(PARENTS[tag]))))
        if tag in BLOCK and any(t in INLINE for t in self.stack):
            self.problem('<%s> inside inline text' % tag)
    def handle_starttag(self, tag, attrs):
        self.opened(tag)
        if tag not in VOID:
            self.stack.append(tag)
    def handle_startendtag(self, tag, attrs):
        self.opened(tag)
    def handle_endtag(self, tag):
        if tag in VOID:
            self.problem('end tag of the empty element %s' % tag)
        elif not self.stack or self.stack[-1] != tag:
            self.problem('</%s> does not close the innermost element' % tag)
            if tag in self.stack:
                del self.stack[len(self.stack) - 1 - self.stack[::-1].index(tag):]
        else:
            self.stack.pop()
p = Strict()
p.feed(open(sys.argv[1], encoding='utf-8', newline='').read())
p.close()
if p.stack:
    p.problem('never closed')
print('\n'.join(p.problems[:20]))
)";
    std::string out;
    // A failed run is returned as a problem, so an empty list means that the script did run.
    if (RunPython(script, {path.utf8_string()}, &out) != 0) return {"the reader failed: " + out};
    std::vector<std::string> problems;
    std::istringstream lines(out);
    std::string line;
    // With no problems the script still prints one blank line, which is passed over.
    while (std::getline(lines, line))
        if (!line.empty()) problems.push_back(line);
    return problems;
}

bool HtmlTargetsAndText(const wxString& path, std::vector<std::string>& targets, std::string& text) {
    targets.clear();
    text.clear();
    // Each target goes on a T line and the whole text on one X line at the end, with line feeds
    // turned into spaces to keep it so. Strict decoding makes invalid UTF-8 fail the run.
    const char* const script = R"(
import sys, html.parser
URLS = {'href', 'src', 'action', 'formaction', 'background', 'poster', 'data'}
class Targets(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.text = ''
    def handle_starttag(self, tag, attrs):
        for name, value in attrs:
            if name in URLS: sys.stdout.write('T' + (value or '').replace('\n', ' ') + '\n')
    handle_startendtag = handle_starttag
    def handle_data(self, data): self.text += data
p = Targets()
p.feed(open(sys.argv[1], encoding='utf-8', errors='strict', newline='').read())
p.close()
sys.stdout.write('X' + p.text.replace('\n', ' ') + '\n')
)";
    std::string out;
    if (RunPython(script, {path.utf8_string()}, &out) != 0) return false;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind('T', 0) == 0) targets.push_back(line.substr(1));
        if (line.rfind('X', 0) == 0) text = line.substr(1);
    }
    return true;
}

bool ConvertXlsWithLibreOffice(const wxString& path, std::string& csv, std::string* error) {
    TempDir work;
    // A profile of its own, so that runs beside each other (or a user's office) never meet.
    const std::string script = R"(
import subprocess, sys
profile, out, src = sys.argv[1], sys.argv[2], sys.argv[3]
r = subprocess.run(['soffice', '-env:UserInstallation=file://' + profile, '--headless', '--norestore',
                    '--convert-to', 'csv:Text - txt - csv (StarCalc):44,34,76', '--outdir', out, src],
                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=240)
sys.stdout.write(r.stdout.decode('utf-8', 'replace'))
sys.exit(r.returncode)
)";
    const wxString outDir = work / "out";
    wxFileName::Mkdir(outDir, 0700);
    std::string out;
    // The order matches sys.argv in the script: profile, output folder, source. Running past the
    // 240 seconds raises an exception there, which ends Python with a non-zero code.
    const int rc = RunPython(script, {(work / "profile").utf8_string(), outDir.utf8_string(), path.utf8_string()}, &out);
    // The name follows the source: report.xls gives out/report.csv.
    const wxString converted = outDir + "/" + wxFileName(path).GetName() + ".csv";
    // The file is checked too, so a run that ends with 0 but writes nothing counts as a failure.
    if (rc != 0 || !wxFileName::FileExists(converted)) {
        if (error) *error = "soffice failed: " + out;
        return false;
    }
    csv = ReadBytes(converted);
    return true;
}

}  // namespace testing_support
