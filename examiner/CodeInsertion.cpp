#include "CodeInsertion.h"

#include "GeneralUtils.h"
#include "TraceCalls.h"
#include "UnitScans.h"

#include <deque>

namespace {

AnsiString WithoutLeadingIndent(const AnsiString& upperLine)
{
    size_t first = upperLine.find_first_not_of(" \t");
    return first == AnsiString::npos ? AnsiString() : upperLine.substr(first);
}

// The working text while calls go in. Calls only ever go below the entry being handled, and
// entries come in file order, so the lines above the current entry are final: they move to
// FDone once, the few lines between the entry and the last call wait in FPending, and the rest
// are read from the text as it was, with its BEGIN lines found in advance.
class TGrowingText {
public:
    TGrowingText(const TWorkingText& text, const TScanText& scan) : FText(text), FScan(scan) {}

    int Count() const { return int(FDone.size() + FPending.size()) + FScan.Count() - FNext; }
    int Settled() const { return int(FDone.size()); }

    // Makes every line above index final; index never goes back.
    void Settle(int index)
    {
        while (int(FDone.size()) < index) {
            if (!FPending.empty()) {
                Finish(FPending.front().Line, FPending.front().Original >= 0
                                                   ? FScan.Upper(FPending.front().Original)
                                                   : UpperCase(FPending.front().Line.Text));
                FPending.pop_front();
            } else {
                Finish(FText.Lines()[size_t(FNext)], FScan.Upper(FNext));
                ++FNext;
            }
        }
    }

    // The first BEGIN line at or after index (not above the final lines), or -1.
    int NextBeginLine(int index) const
    {
        size_t offset = size_t(index) - FDone.size();
        for (size_t i = offset; i < FPending.size(); ++i)
            if (FPending[i].Begin) return int(FDone.size() + i);
        int from = FNext + int(offset > FPending.size() ? offset - FPending.size() : 0);
        int found = FScan.NextBeginLine(from);
        return found < 0 ? -1 : int(FDone.size() + FPending.size()) + found - FNext;
    }

    void Insert(int index, const AnsiString& text)
    {
        size_t offset = size_t(index) - FDone.size();
        while (FPending.size() < offset) {
            FPending.push_back({FText.Lines()[size_t(FNext)], FScan.NextBeginLine(FNext) == FNext, FNext});
            ++FNext;
        }
        FPending.insert(FPending.begin() + std::ptrdiff_t(offset),
                        {TTextLine{text, FText.LineEnd()}, IsBeginLine(UpperCase(text)), -1});
    }

    // The last routine header among the final lines; empty when there is none or when the
    // initialization or finalization part began after it.
    const AnsiString& LastHeader() const { return FLastHeader; }

    std::vector<TTextLine> Take()
    {
        Settle(Count());
        return std::move(FDone);
    }

private:
    void Finish(const TTextLine& line, const AnsiString& upper)
    {
        if (IsRoutineHeader(upper)) FLastHeader = line.Text;
        else if (IsUnitPartLine(upper)) FLastHeader.clear();
        FDone.push_back(line);
    }

    struct TPendingLine {
        TTextLine Line;
        bool Begin;
        int Original;   // its index in the text as it was; -1 for a call line
    };
    const TWorkingText& FText;
    const TScanText& FScan;
    std::vector<TTextLine> FDone;
    std::deque<TPendingLine> FPending;
    int FNext = 0;
    AnsiString FLastHeader;
};

}  // namespace

int AddUnitFileNameConst(TWorkingText& text, const AnsiString& unitFileName, int indentationSpaces)
{
    AnsiString constant = Indentation(indentationSpaces) + "UnitFileName = '" + PascalQuoted(unitFileName) + "';";
    for (int i = 0; i < text.Count(); ++i) {
        AnsiString upper = UpperCase(text.Line(i));
        if (HasWord("UNITFILENAME =", WithoutLeadingIndent(upper))) return 0;
        if (!HasWord("IMPLEMENTATION", upper)) continue;
        // Right above IMPLEMENTATION, so the block never lands inside an interface section.
        text.Insert(i, "");
        text.Insert(i, constant);
        if (i == 0) return 2;
        text.Insert(i, "Const");
        text.Insert(i, "");
        return 4;
    }
    return 0;
}

void AddClientUnitToUses(TWorkingText& text)
{
    int usesLine = -1;
    for (int i = 0; i < text.Count(); ++i) {
        AnsiString upper = UpperCase(text.Line(i));
        if (upper.find("ZORVLINK") != AnsiString::npos) return;
        if (usesLine < 0 && HasWord("USES", upper)) usesLine = i;
    }
    if (usesLine < 0) return;

    // On the USES line itself the clause's ";" comes after the word.
    AnsiString padded = " " + UpperCase(text.Line(usesLine)) + " ";
    size_t from = padded.find(" USES ") + 4;
    for (int i = usesLine; i < text.Count(); ++i, from = 0) {
        const AnsiString& line = text.Line(i);
        size_t semicolon = line.find(';', from);
        if (semicolon == AnsiString::npos) continue;
        text.SetLine(i, line.substr(0, semicolon) + ", ZorvLink" + line.substr(semicolon));
        return;
    }
}

void InsertTraceCalls(TWorkingText& text, TExaminerList list, TListEntries& entries, int blockCount,
                      const TTraceSettings& settings, const TExaminerProgress& progress)
{
    bool handlers = list == TExaminerList::Exceptions;
    AnsiString indentation = Indentation(settings.IndentationSpaces);
    TScanText scan(text);
    TGrowingText growing(text, scan);
    int column = LineColumn(list);
    int running = blockCount;

    if (progress.Reset) progress.Reset(int(entries.size()));
    for (TListEntry& entry : entries) {
        if (progress.Step) progress.Step();
        if (!entry.Selected) continue;
        int n = CheckedAdd(StrToInt(entry.SubItems[size_t(column)]), running);
        entry.SubItems[size_t(column)] = IntToStr(n);
        if (n < 0 || n >= growing.Count()) continue;
        if (n < growing.Settled()) throw EInvalidOperation("The list entries are not in line order");

        growing.Settle(n);
        int below = handlers ? n : growing.NextBeginLine(n);
        if (below < 0) continue;
        TTraceCall call{SenderOfHeader(handlers ? growing.LastHeader() : entry.SubItems[0]), entry.SubItems[0],
                        handlers ? "mtError" : "mtGeneral", "", settings.RemoteComputer};
        growing.Insert(below + 1, TraceCallLine(indentation, call));
        ++running;
        if (settings.Pause) settings.Pause();
    }
    text.SetLines(growing.Take());
}
