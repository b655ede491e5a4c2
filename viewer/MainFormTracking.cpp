// Message tracking: tracks under the three roots of the tracking tree, and the stored messages
// whose text matches the selected track, listed while the Tracking page is active.
//
// Texts are compared ignoring the case of a to z, in place: a new message costs no copy of its
// text nor of the tracks' texts, however many tracks there are, and time linear in its length.
//
// Only the three top-level nodes are roots, so a track whose text is a root's caption is a track
// like any other and never gathers tracks or messages of another kind.

#include "MainFormUnit.h"

#include "NewMessageTrack.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace {

const char* const RootCaptions[] = {"Exact Track", "Starting With Track", "Containing Track"};

char UpAZ(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
bool SameChar(char a, char b) { return UpAZ(a) == UpAZ(b); }

bool EqualIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), SameChar);
}

} // namespace

TForm_Main::TTrackMatcher::TTrackMatcher(int32_t Kind, const AnsiString& Text) : FKind(Kind), FText(Text)
{
    std::transform(FText.begin(), FText.end(), FText.begin(), UpAZ);
    if (FKind != tkContaining) return;
    // Knuth-Morris-Pratt: after a mismatch the search goes on from the longest border of what
    // matched, so that it never steps back in the message.
    FBorders.assign(FText.size(), 0);
    size_t border = 0;
    for (size_t i = 1; i < FText.size(); ++i) {
        while (border > 0 && FText[i] != FText[border]) border = FBorders[border - 1];
        if (FText[i] == FText[border]) ++border;
        FBorders[i] = border;
    }
}

bool TForm_Main::TTrackMatcher::Matches(std::string_view MessageStr) const
{
    switch (FKind) {
    case tkExact: return EqualIgnoringCase(MessageStr, FText);
    case tkStartWith:
        return MessageStr.size() >= FText.size() && EqualIgnoringCase(MessageStr.substr(0, FText.size()), FText);
    case tkContaining: {
        if (FText.empty()) return false;
        size_t matched = 0;
        for (char c : MessageStr) {
            c = UpAZ(c);
            while (matched > 0 && FText[matched] != c) matched = FBorders[matched - 1];
            if (FText[matched] == c && ++matched == FText.size()) return true;
        }
        return false;
    }
    default: return false;
    }
}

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
    SelectedPattern.Valid = false;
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
    const TTrackMatcher matcher(track->TrackKind, track->TrackMessage);
    for (int i = 0; i < TraceList.Count(); ++i)
        if (matcher.Matches(Traces(i)->MessageStr)) AddMessageRow(Traces(i));
}

void TForm_Main::TreeView_TrackingChange(TObject*, TTreeNode*)
{
    SelectedPattern.Valid = false;
    RefreshTrackingList(true);
}

const TForm_Main::TTrackPattern& TForm_Main::CurrentPattern()
{
    // Tracks added or removed by other code change the count.
    if (SelectedPattern.Valid && SelectedPattern.TrackCount == TrackList.Count()) return SelectedPattern;
    const TTrackInfo* track = SelectedTrack();
    SelectedPattern.Valid = true;
    SelectedPattern.TrackCount = TrackList.Count();
    SelectedPattern.Found = track != nullptr;
    SelectedPattern.Matcher = track ? TTrackMatcher(track->TrackKind, track->TrackMessage) : TTrackMatcher();
    return SelectedPattern;
}

void TForm_Main::ShowTraceIfTracked(TTraceInfo* TraceInfo)
{
    const TTrackPattern& pattern = CurrentPattern();
    if (pattern.Found && pattern.Matcher.Matches(TraceInfo->MessageStr)) AddMessageRow(TraceInfo);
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
            SelectedPattern.Valid = false;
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
    SelectedPattern.Valid = false;
    // Deleting the selected track moves the tree's selection, whose change would fill the message
    // list anew; the list keeps its rows instead, on every page.
    struct TQuietTree {
        TTreeView* Tree;
        TTVChangedEvent OnChange;
        ~TQuietTree() { Tree->OnChange = std::move(OnChange); }
    } quiet{TreeView_Tracking, std::exchange(TreeView_Tracking->OnChange, nullptr)};
    for (TTreeNode* root = TreeView_Tracking->Items()->GetFirstNode(); root; root = root->GetNextSibling())
        while (root->Count() > 0) root->Item(root->Count() - 1)->Delete();
}

void TForm_Main::ClearAllMessageTracking1Click(TObject* Sender) { ClearAllTracking1Click(Sender); }
