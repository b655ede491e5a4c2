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
    const char* RootCaption;
};
const TTrackKindKey TrackKinds[] = {{tkExact, "Exact", "Exact Track"},
                                    {tkStartWith, "StartWith", "Starting With Track"},
                                    {tkContaining, "Containing", "Containing Track"}};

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
            auto* track = static_cast<TTrackInfo*>(TrackList.Items(i));
            if (track->TrackKind != kind.Kind) continue;
            WriteRegString(TrackingKey + "\\" + kind.KeyName + "\\" + IntToStr(n), "TrackMessage", track->TrackMessage);
            n = CheckedAdd(n, 1);
        }
    }
    transaction.Commit();
}

void TForm_Main::ReadKeyMarks()
{
    int32_t count = CountRegSubKeys(KeyMarksKey + "\\");
    for (int32_t i = 0; i < count; ++i) {
        AnsiString key = KeyMarksKey + "\\" + IntToStr(i);
        TListItem* row = ListViewEx_KeyMarks->Items()->Add();
        row->SetCaption(ReadText(key, "MeaningFullDesc"));
        TListSubItems sub = row->SubItems();
        sub.Add(ReadText(key, "Line Number"));
        sub.Add(ReadText(key, "Unit Name"));
        sub.Add(ReadText(key, "Description"));
    }
    KeyMarksRead = true;
}

void TForm_Main::ReadMessageTracks()
{
    for (const TTrackKindKey& kind : TrackKinds) {
        AnsiString kindKey = TrackingKey + "\\" + kind.KeyName + "\\";
        int32_t count = CountRegSubKeys(kindKey);
        // Looked up after the earlier kinds' tracks are in: a track may carry a root's caption.
        TTreeNode* root = FindTrackingRoot(kind.RootCaption);
        for (int32_t i = 0; i < count; ++i) {
            AnsiString text = ReadText(kindKey + IntToStr(i), "TrackMessage");
            auto info = std::make_unique<TTrackInfo>();
            info->TrackMessage = text;
            info->TrackKind = kind.Kind;
            TTreeNode* node = TreeView_Tracking->Items()->AddChildObject(root, text, info.get());
            node->SetStateIndex(1);
            TrackList.Add(info.release());
        }
    }
    MessageTracksRead = true;
}

TTreeNode* TForm_Main::FindTrackingRoot(const AnsiString& Text) const
{
    const TTreeNodes* nodes = TreeView_Tracking->Items();
    for (int i = 0; i < nodes->Count(); ++i)
        if (nodes->Item(i)->Text() == Text) return nodes->Item(i);
    return nullptr;
}
