// Message tracking: tracks under the three roots of the tracking tree, and the stored messages
// whose text matches the selected track, listed while the Tracking page is active.
//
// Texts are compared ignoring the case of a to z, in place: a new message costs no copy of its
// text nor of the tracks' texts, however many tracks there are.
//
// Only the three top-level nodes are roots, so a track whose text is a root's caption is a track
// like any other and never gathers tracks or messages of another kind.

#include "MainFormUnit.h"

#include "NewMessageTrack.h"

#include <algorithm>
#include <string_view>

namespace {

const char* const RootCaptions[] = {"Exact Track", "Starting With Track", "Containing Track"};

char UpAZ(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
bool SameChar(char a, char b) { return UpAZ(a) == UpAZ(b); }

bool EqualIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), SameChar);
}

bool Matches(const TTrackInfo* track, std::string_view message)
{
    std::string_view text = track->TrackMessage;
    switch (track->TrackKind) {
    case tkExact: return EqualIgnoringCase(message, text);
    case tkStartWith: return message.size() >= text.size() && EqualIgnoringCase(message.substr(0, text.size()), text);
    case tkContaining:
        return !text.empty() && std::search(message.begin(), message.end(), text.begin(), text.end(), SameChar) !=
                                    message.end();
    default: return false;
    }
}

} // namespace

TTreeNode* TForm_Main::FindTrackingRoot(const AnsiString& Caption) const
{
    for (TTreeNode* n = TreeView_Tracking->Items()->GetFirstNode(); n; n = n->GetNextSibling())
        if (n->Text() == Caption) return n;
    return nullptr;
}

int TForm_Main::KindOfTrackNode(const TTreeNode* Node) const
{
    const TTreeNode* parent = Node->Parent();
    if (!parent || parent->Parent()) return -1;
    for (int kind = tkExact; kind <= tkContaining; ++kind)
        if (parent->Text() == RootCaptions[kind]) return kind;
    return -1;
}

TTrackInfo* TForm_Main::AddTrack(const AnsiString& TrackMessage, TTrackKind TrackKind)
{
    TTreeNode* node = TreeView_Tracking->Items()->AddChild(FindTrackingRoot(RootCaptions[TrackKind]), TrackMessage);
    auto* track = new TTrackInfo;
    track->TrackMessage = TrackMessage;
    track->TrackKind = TrackKind;
    node->SetData(track);
    TrackList.Add(track);
    node->SetStateIndex(1);
    return track;
}

void TForm_Main::AddNewMessageTrack1Click(TObject*)
{
    TOwnedPtr<TForm_NewMessageTrack> dialog(NewForm<TForm_NewMessageTrack>(this));
    if (dialog->ShowModal() != mrOk) return;
    const AnsiString text = dialog->Edit_Message->Text();
    if (dialog->AddExactTrack) AddTrack(text, tkExact);
    if (dialog->AddStartWithTrack) AddTrack(text, tkStartWith);
    if (dialog->AddContainingTrack) AddTrack(text, tkContaining);
}

void TForm_Main::MessageTracking1Click(TObject* Sender) { AddNewMessageTrack1Click(Sender); }

TTrackInfo* TForm_Main::SelectedTrack() const
{
    TTreeNode* node = TreeView_Tracking->Selected();
    if (!node) return nullptr;
    int kind = KindOfTrackNode(node);
    if (kind < 0) return nullptr;
    for (int i = 0; i < TrackList.Count(); ++i) {
        TTrackInfo* track = Tracks(i);
        if (track->TrackKind == kind && EqualIgnoringCase(track->TrackMessage, node->Text())) return track;
    }
    return nullptr;
}

void TForm_Main::RefreshTrackingList(bool ClearFirst)
{
    if (ClearFirst) ListViewEx_Messages->Items()->Clear();
    TTrackInfo* track = SelectedTrack();
    if (!track) return;
    for (int i = 0; i < TraceList.Count(); ++i)
        if (Matches(track, Traces(i)->MessageStr)) AddMessageRow(Traces(i));
}

void TForm_Main::TreeView_TrackingChange(TObject*, TTreeNode*) { RefreshTrackingList(true); }

void TForm_Main::ShowTraceIfTracked(TTraceInfo* TraceInfo)
{
    TTrackInfo* track = SelectedTrack();
    if (track && Matches(track, TraceInfo->MessageStr)) AddMessageRow(TraceInfo);
}

void TForm_Main::DeleteMessageTrack1Click(TObject*)
{
    TTreeNode* node = TreeView_Tracking->Selected();
    if (!node) return;
    int kind = KindOfTrackNode(node);
    if (kind < 0) return;
    for (int i = 0; i < TrackList.Count(); ++i) {
        if (Tracks(i)->TrackKind == kind && EqualIgnoringCase(Tracks(i)->TrackMessage, node->Text())) {
            TrackList.Delete(i);
            node->Delete();
            return;
        }
    }
}

void TForm_Main::TreeView_TrackingClick(TObject*)
{
    TTreeNode* node = TreeView_Tracking->Selected();
    DeleteMessageTrack1->SetEnabled(node && node->Parent());
}

void TForm_Main::ClearAllTracking1Click(TObject*)
{
    TrackList.Clear();
    for (TTreeNode* root = TreeView_Tracking->Items()->GetFirstNode(); root; root = root->GetNextSibling())
        while (root->Count() > 0) root->Item(root->Count() - 1)->Delete();
}

void TForm_Main::ClearAllMessageTracking1Click(TObject* Sender) { ClearAllTracking1Click(Sender); }
