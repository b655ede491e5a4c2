// Key marks and message tracks kept below the settings key, read at start and rewritten whole
// at exit. A rewrite is one registry transaction: a failure or a kill midway leaves the stored
// set as it was.

#include "MainFormUnit.h"

#include "RegUtils.h"
#include "RegistryTransaction.h"

namespace {

const AnsiString KeyMarksKey = "Zorvane\\KeyMarks";
const AnsiString TrackingKey = "Zorvane\\MessageTracking";

struct TTrackKindKey {
    TTrackKind Kind;
    const char* KeyName;
};
const TTrackKindKey TrackKinds[] = {{tkExact, "Exact"}, {tkStartWith, "StartWith"}, {tkContaining, "Containing"}};

AnsiString ReadText(const AnsiString& key, const char* valueName)
{
    AnsiString text;
    ReadRegString(key, valueName, "", text);
    return text;
}

} // namespace

void TForm_Main::WriteKeyMarks()
{
    TRegistryTransaction transaction;
    DeleteRegKey(KeyMarksKey);
    TListItems* rows = ListViewEx_KeyMarks->Items();
    for (int i = 0; i < rows->Count(); ++i) {
        TListItem* row = rows->Item(i);
        TListSubItems sub = row->SubItems();
        AnsiString key = KeyMarksKey + "\\" + IntToStr(i);
        WriteRegString(key, "MeaningFullDesc", row->Caption());
        WriteRegString(key, "Line Number", sub.Strings(0));
        WriteRegString(key, "Unit Name", sub.Strings(1));
        WriteRegString(key, "Description", sub.Strings(2));
    }
    transaction.Commit();
}

void TForm_Main::WriteMessageTracks()
{
    TRegistryTransaction transaction;
    DeleteRegKey(TrackingKey);
    for (const TTrackKindKey& kind : TrackKinds) {
        int n = 0;
        for (int i = 0; i < TrackList.Count(); ++i) {
            TTrackInfo* track = Tracks(i);
            if (track->TrackKind != kind.Kind) continue;
            WriteRegString(TrackingKey + "\\" + kind.KeyName + "\\" + IntToStr(n), "TrackMessage", track->TrackMessage);
            n = CheckedAdd(n, 1);
        }
    }
    transaction.Commit();
}

void TForm_Main::ReadKeyMarks()
{
    // Marks that cannot be read now must not be taken for none when the registry opens later.
    if (!RegKeyOpens(KeyMarksKey)) return;
    int32_t count = CountRegSubKeys(KeyMarksKey + "\\");
    for (int32_t i = 0; i < count; ++i) {
        AnsiString key = KeyMarksKey + "\\" + IntToStr(i);
        AnsiString caption = ReadText(key, "MeaningFullDesc");
        AnsiString lineNumber = ReadText(key, "Line Number");
        AnsiString unitName = ReadText(key, "Unit Name");
        AddKeyMark(caption, lineNumber, unitName, ReadText(key, "Description"));
    }
    KeyMarksRead = true;
}

void TForm_Main::ReadMessageTracks()
{
    for (const TTrackKindKey& kind : TrackKinds) {
        AnsiString kindKey = TrackingKey + "\\" + kind.KeyName + "\\";
        if (!RegKeyOpens(kindKey)) return;
        int32_t count = CountRegSubKeys(kindKey);
        for (int32_t i = 0; i < count; ++i) AddTrack(ReadText(kindKey + IntToStr(i), "TrackMessage"), kind.Kind);
    }
    MessageTracksRead = true;
}
