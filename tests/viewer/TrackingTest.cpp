// Message tracking: the tracking tree, the "Add New Message Track" dialog and the listing of
// matching messages, also as messages arrive.

#include "MainWindowFixture.h"

#include "NewMessageTrack.h"
#include "UiTestSupport.h"
#include "WinApi.h"

#include <QDir>

#include <random>
#include <string>

namespace {

// Adds helpers that reach the tracking tree through its three roots. The roots' sibling order is
// taken to match the track kinds' numbers 0 to 2, so a kind doubles as a root index.
class TrackingTest : public MainWindowTest {
protected:
    TTreeNode* RootAt(int kind)
    {
        // The roots must be the first top-level nodes in kind order. RootAt(tkContaining), for
        // example, steps twice from the first root.
        TTreeNode* n = Form->TreeView_Tracking->Items()->GetFirstNode();
        for (int i = 0; i < kind; ++i) n = n->GetNextSibling();
        return n;
    }
    // Sends a message from the class TForm1 with the given text and leaves the message's other
    // values to Send.
    void SendText(const char16_t* text) { Send({u"TForm1", text}); }
    // Selects the track's node (through the tree's change event) on the Tracking page.
    void ShowTrack(TTreeNode* node)
    {
        // Expert mode's menu click is used only while it is unchecked, and it also shows the
        // Tracking page. When it is already checked, only the tab is selected, so the click is not
        // repeated.
        if (!Form->ExpertMode1->Checked()) Form->ExpertMode1Click(Form->ExpertMode1);   // shows the page
        else UiTest::SelectTab(Form->PageControl_Main, Form->TabSheet_Tracking);
        // The node is selected after the page shows, so the listing that the change event fills
        // belongs to the Tracking page.
        Form->TreeView_Tracking->SetSelected(node);
    }
    // Runs "Add New Message Track" with the text and the kinds' boxes checked; keeps the notes.
    std::vector<AnsiString> AddWithDialog(const AnsiString& text, bool exact, bool startWith, bool containing)
    {
        // Collects each information box's text in the order the boxes appear, one for each refused
        // kind.
        std::vector<AnsiString> notes;
        // The script runs for each modal window raised during the menu click below: first the
        // dialog, then any information boxes that follow OK.
        TModalScriptScope modal([&](TModalWindow& w) {
            // A message box is checked and recorded; returning from the script closes it without
            // touching the dialog branch.
            if (w.Kind == TModalKind::MessageBox) {
                EXPECT_EQ(w.Caption, "Information");
                EXPECT_EQ(w.Flags, unsigned(MB_OK | MB_ICONINFORMATION));
                notes.push_back(w.Text);
                return;
            }
            auto* dialog = dynamic_cast<TForm_NewMessageTrack*>(w.Form);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->Caption(), "Add New Message Track");
            // OK starts disabled because the dialog opens with no box checked.
            EXPECT_FALSE(dialog->Button_Ok->Enabled());
            dialog->Edit_Message->SetText(text);
            dialog->CheckBox_Exact->SetChecked(exact);
            dialog->CheckBox_StartWith->SetChecked(startWith);
            dialog->CheckBox_Containing->SetChecked(containing);
            // The form adds one track for each checked kind, in kind order, and raises a box for
            // each kind whose text already exists.
            dialog->Button_Ok->Click();
        });
        // Returns only after the script has handled the dialog and every box it led to.
        Form->AddNewMessageTrack1Click(Form->AddNewMessageTrack1);
        return notes;
    }
    std::vector<AnsiString> Children(int kind)
    {
        std::vector<AnsiString> texts;
        // Lists a root's child texts in tree order. RootAt is walked again for each child.
        for (int i = 0; i < RootAt(kind)->Count(); ++i) texts.push_back(RootAt(kind)->Item(i)->Text());
        return texts;
    }
};

TEST_F(TrackingTest, EachKindListsTheMessagesThatMatchItIgnoringCase)
{
    // Eight messages, sent in this order; every listing below keeps this sending order.
    const char16_t* texts[] = {u"abc", u"ABCDEF", u"xabcx", u"ab", u"Abc", u"", u"\u00c9t\u00e9 abc", u"\u00e9t\u00e9"};
    for (const char16_t* t : texts) SendText(t);
    struct Case {
        TTrackKind Kind;
        const char* Track;
        std::vector<AnsiString> Listed;
    };
    // For example, the exact track "aBc" lists "abc" and "Abc" but not "ABCDEF". An empty track
    // lists only the empty message as exact, every message as start-with, and none as containing.
    const Case cases[] = {
        {tkExact, "aBc", {"abc", "Abc"}},
        {tkStartWith, "ABC", {"abc", "ABCDEF", "Abc"}},
        {tkContaining, "bC", {"abc", "ABCDEF", "xabcx", "Abc", "\xc3\x89t\xc3\xa9 abc"}},
        {tkExact, "", {""}},
        {tkStartWith, "", {"abc", "ABCDEF", "xabcx", "ab", "Abc", "", "\xc3\x89t\xc3\xa9 abc", "\xc3\xa9t\xc3\xa9"}},
        {tkContaining, "", {}},
        // Letters beyond a to z are compared as they are.
        {tkContaining, "\xc3\x89t\xc3\xa9", {"\xc3\x89t\xc3\xa9 abc"}},
    };
    for (const Case& c : cases) {
        // Clearing first leaves each case a single track, so Item(0) of its kind's root is that
        // track.
        Form->ClearAllTracking1Click(Form->ClearAllTracking1);
        Form->AddTrack(c.Track, c.Kind);
        ShowTrack(RootAt(c.Kind)->Item(0));
        EXPECT_EQ(Listed(), c.Listed) << c.Kind << " '" << c.Track << "'";
    }
}

// The matcher against the rule written plainly: upper-case a to z on both sides, then compare.
TEST(TrackMatcher, MatchesAsTheUpperCasedTextsCompareForEveryKind)
{
    // Only a to z are raised; every other byte, including those of multi-byte letters, is left as
    // it is.
    auto upper = [](std::string s) {
        for (char& c : s)
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        return s;
    };
    // An empty exact track matches only an empty message. An empty containing track never matches,
    // although find would report it at position 0.
    auto expected = [&](int kind, const std::string& track, const std::string& message) {
        const std::string t = upper(track), m = upper(message);
        switch (kind) {
        case tkExact: return m == t;
        case tkStartWith: return m.compare(0, t.size(), t) == 0 && m.size() >= t.size();
        default: return !t.empty() && m.find(t) != std::string::npos;
        }
    };
    // Texts over few letters repeat themselves, so partial matches overlap and fail late.
    std::mt19937 random(20240521);
    // The first two letters are a case pair, and the last two are bytes beyond a to z.
    const char letters[] = {'a', 'A', 'b', 'B', '\xc3', '\xa9'};
    auto text = [&](size_t maxLength) {
        // The length runs from 0 to maxLength inclusive, so text(6) gives 0 to 6 characters.
        std::string s(random() % (maxLength + 1), ' ');
        // With a chance of one in four a letter comes from all six; otherwise it is 'a' or 'A'.
        // Most texts are therefore long runs of one letter in mixed case.
        for (char& c : s) c = letters[random() % (random() % 4 == 0 ? 6 : 2)];
        return s;
    };
    for (int round = 0; round < 3000; ++round) {
        const std::string track = text(6);
        // Every third round builds the message around the track. For track "aAbB" it takes "aA",
        // then "aAbB", then up to three letters, so the track follows a false start of its own
        // first half.
        const std::string message = round % 3 ? text(24) : track.substr(0, track.size() / 2) + track + text(3);
        // ASSERT_EQ stops at the first mismatch, so a failure shows a single kind, track and
        // message.
        for (int kind : {tkExact, tkStartWith, tkContaining})
            ASSERT_EQ(TForm_Main::TTrackMatcher(kind, track).Matches(message), expected(kind, track, message))
                << kind << " '" << track << "' in '" << message << "'";
    }
    // A long track over a long text that repeats all but its last character.
    const std::string message = std::string(20000, 'a') + "b";
    // The message is 20001 characters long and the track 9999, so the only match starts at offset
    // 10002. Every earlier start matches 9998 characters and fails on the last one.
    EXPECT_TRUE(TForm_Main::TTrackMatcher(tkContaining, std::string(9998, 'A') + "B").Matches(message));
    EXPECT_FALSE(TForm_Main::TTrackMatcher(tkContaining, std::string(9998, 'A') + "C").Matches(message));
    // A message without the track's last letter has no match, however long its common prefix runs.
    EXPECT_FALSE(TForm_Main::TTrackMatcher(tkContaining, "ab").Matches(std::string(20000, 'a')));
}

TEST_F(TrackingTest, MessagesArrivingWhileTheTrackingPageShowsAreAppendedWhenTheyMatch)
{
    SendText(u"Order 1 saved");
    Form->AddTrack("order", tkStartWith);
    Form->AddTrack("SAVED", tkContaining);
    ShowTrack(RootAt(tkStartWith)->Item(0));
    // The track lists the message that arrived before the track was added.
    EXPECT_EQ(Listed(), (std::vector<AnsiString>{"Order 1 saved"}));
    SendText(u"ORDER 2 printed");
    SendText(u"Invoice saved");
    // "ORDER 2 printed" is appended because case is ignored. "Invoice saved" does not start with
    // "order" and gets no row.
    EXPECT_EQ(Listed(), (std::vector<AnsiString>{"Order 1 saved", "ORDER 2 printed"}));
    // Selecting a root lists nothing.
    Form->TreeView_Tracking->SetSelected(RootAt(tkContaining));
    EXPECT_TRUE(Listed().empty());
    SendText(u"Order 3 saved");
    // A matching arrival adds no row while a root is selected.
    EXPECT_TRUE(Listed().empty());
    Form->TreeView_Tracking->SetSelected(RootAt(tkContaining)->Item(0));
    // Selecting the track again rebuilds its listing from every message, so "Order 3 saved"
    // appears even though it arrived while the root was selected.
    EXPECT_EQ(Listed(), (std::vector<AnsiString>{"Order 1 saved", "Invoice saved", "Order 3 saved"}));
    // On another page a new message gets no tracked row.
    UiTest::SelectTab(Form->PageControl_Main, Form->TabSheet_UserKeyMarks);
    SendText(u"Order 4 saved");
    EXPECT_TRUE(Listed().empty());
}

TEST_F(TrackingTest, TheDialogAddsEveryCheckedKindAndRefusesDuplicatesInKindOrder)
{
    // No notes come back, because each of the three kinds is new.
    EXPECT_TRUE(AddWithDialog("Conversion OK", true, true, true).empty());
    for (int kind = 0; kind < 3; ++kind) EXPECT_EQ(Children(kind), (std::vector<AnsiString>{"Conversion OK"}));
    // TrackList holds one entry for each kind, in kind order, as the loop's TrackKind check
    // confirms.
    ASSERT_EQ(Form->TrackList.Count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Form->Tracks(i)->TrackKind, i);
        EXPECT_EQ(Form->Tracks(i)->TrackMessage, "Conversion OK");
        EXPECT_EQ(RootAt(i)->Item(0)->StateIndex(), 1);
        // Each node's Data points at its TrackList entry, which links the tree to the list.
        EXPECT_EQ(RootAt(i)->Item(0)->Data(), Form->Tracks(i));
    }
    // The same text in other case: three notes, nothing added.
    EXPECT_EQ(AddWithDialog("conversion ok", true, true, true),
              (std::vector<AnsiString>{"Failed to add exact track.  Tracking name already exists!",
                                       "Failed to add starting with track.  Tracking name already exists!",
                                       "Failed to add containing track.  Tracking name already exists!"}));
    // The comparison ignores case, so the three refusals leave the count at 3.
    EXPECT_EQ(Form->TrackList.Count(), 3);
    // A refused kind does not stop another; the new nodes are not selected.
    Form->DeleteMessageTrack1Click(nullptr);
    Form->TreeView_Tracking->SetSelected(RootAt(tkStartWith)->Item(0));
    Form->DeleteMessageTrack1Click(Form->DeleteMessageTrack1);
    EXPECT_EQ(AddWithDialog("CONVERSION OK", true, true, false),
              (std::vector<AnsiString>{"Failed to add exact track.  Tracking name already exists!"}));
    // The start-with kind now holds the upper-case text, while the exact kind keeps its original
    // text.
    EXPECT_EQ(Children(tkStartWith), (std::vector<AnsiString>{"CONVERSION OK"}));
    EXPECT_EQ(Form->TrackList.Count(), 3);
    // An empty text is a text; cancel adds nothing.
    EXPECT_TRUE(AddWithDialog("", false, false, true).empty());
    // The empty text is appended after the existing containing track.
    EXPECT_EQ(Children(tkContaining), (std::vector<AnsiString>{"Conversion OK", ""}));
    TModalScriptScope cancel(nullptr);
    Form->MessageTracking1Click(Form->MessageTracking1);
    // The count of 4 is the three first tracks, with the deleted start-with track replaced, plus
    // the empty containing track.
    EXPECT_EQ(Form->TrackList.Count(), 4);
}

TEST_F(TrackingTest, TheOkButtonIsEnabledWhileAnyBoxIsChecked)
{
    // The dialog is made directly, owned by Form, and freed when the owned pointer ends.
    TOwnedPtr<TForm_NewMessageTrack> dialog(NewForm<TForm_NewMessageTrack>(Form));
    EXPECT_FALSE(dialog->Button_Ok->Enabled());
    dialog->CheckBox_StartWith->SetChecked(true);
    EXPECT_TRUE(dialog->Button_Ok->Enabled());
    dialog->CheckBox_Containing->SetChecked(true);
    // Containing is checked before start-with is unchecked, so one box stays checked throughout
    // and OK stays enabled.
    dialog->CheckBox_StartWith->SetChecked(false);
    EXPECT_TRUE(dialog->Button_Ok->Enabled());
    dialog->CheckBox_Containing->SetChecked(false);
    EXPECT_FALSE(dialog->Button_Ok->Enabled());
}

TEST_F(TrackingTest, ATrackNamedLikeARootIsATrackOfItsOwnKindOnly)
{
    Form->AddTrack("Starting With Track", tkExact);
    Form->AddTrack("Containing Track", tkExact);
    Form->AddTrack("zz", tkStartWith);
    Form->AddTrack("zz", tkContaining);
    EXPECT_EQ(Children(tkStartWith), (std::vector<AnsiString>{"zz"}));
    EXPECT_EQ(Children(tkContaining), (std::vector<AnsiString>{"zz"}));
    // A search by that name finds the start-with root rather than the exact track that has the
    // same text.
    EXPECT_EQ(Form->FindTrackingRoot("Starting With Track"), RootAt(tkStartWith));
    SendText(u"zz top");
    SendText(u"Starting With Track");
    ShowTrack(RootAt(tkStartWith)->Item(0));
    // "Starting With Track" does not start with "zz", so only "zz top" is listed.
    EXPECT_EQ(Listed(), (std::vector<AnsiString>{"zz top"}));
    ShowTrack(RootAt(tkExact)->Item(0));
    EXPECT_EQ(Listed(), (std::vector<AnsiString>{"Starting With Track"}));
    // Deleting it takes its own entry only.
    Form->DeleteMessageTrack1Click(Form->DeleteMessageTrack1);
    EXPECT_EQ(Form->TrackList.Count(), 3);
    EXPECT_EQ(Children(tkExact), (std::vector<AnsiString>{"Containing Track"}));
}

TEST_F(TrackingTest, DeletingAndClearingTracksKeepsTheRootsAndEnablingFollowsClicks)
{
    Form->AddTrack("a", tkExact);
    Form->AddTrack("b", tkExact);
    Form->AddTrack("A", tkContaining);
    Form->TreeView_Tracking->SetSelected(RootAt(tkExact));
    Form->TreeView_TrackingClick(Form->TreeView_Tracking);
    // A selected root disables Delete, and a delete call made anyway leaves the count at 3.
    EXPECT_FALSE(Form->DeleteMessageTrack1->Enabled());
    Form->DeleteMessageTrack1Click(Form->DeleteMessageTrack1);
    EXPECT_EQ(Form->TrackList.Count(), 3);
    // Item(1) of the exact root is the track "b".
    Form->TreeView_Tracking->SetSelected(RootAt(tkExact)->Item(1));
    Form->TreeView_TrackingClick(Form->TreeView_Tracking);
    EXPECT_TRUE(Form->DeleteMessageTrack1->Enabled());
    Form->DeleteMessageTrack1Click(Form->DeleteMessageTrack1);
    EXPECT_EQ(Children(tkExact), (std::vector<AnsiString>{"a"}));
    ASSERT_EQ(Form->TrackList.Count(), 2);
    // After the removal, the containing track "A" moves up to index 1.
    EXPECT_EQ(Form->Tracks(1)->TrackMessage, "A");

    UiTest::PickMenuItem(Form->MainMenu_Zorvane, Form->ClearAllMessageTracking1);
    EXPECT_EQ(Form->TrackList.Count(), 0);
    // The tree keeps exactly its three roots.
    EXPECT_EQ(Form->TreeView_Tracking->Items()->Count(), 3);
    for (int kind = 0; kind < 3; ++kind) EXPECT_TRUE(Children(kind).empty());
}

TEST_F(TrackingTest, ClearingAllTracksKeepsTheMessageListsRowsOnEveryPage)
{
    for (const char16_t* t : {u"Order 1 saved", u"Invoice 2 printed", u"Order 3 printed"}) SendText(t);
    // The selected track has tracks after it and before it that would list other messages.
    Form->AddTrack("saved", tkContaining);
    Form->AddTrack("order", tkContaining);
    Form->AddTrack("printed", tkContaining);
    Form->AddTrack("Invoice", tkStartWith);
    ShowTrack(RootAt(tkContaining)->Item(1));
    const std::vector<AnsiString> tracked = {"Order 1 saved", "Order 3 printed"};
    ASSERT_EQ(Listed(), tracked);
    // The script picks the popup's menu item as soon as the popup opens.
    TModalScriptScope popup([](TModalWindow& w) { UiTest::ChoosePopupItem(w, "Clear All Message Tracking"); });
    Form->PopupMenu_Tracking->Popup(0, 0);
    EXPECT_EQ(Form->TrackList.Count(), 0);
    // Clearing leaves the listed rows in place.
    EXPECT_EQ(Listed(), tracked);
    // Later messages match no track.
    SendText(u"Order 4 saved");
    EXPECT_EQ(Listed(), tracked);

    // From the main menu while the Messages page lists "All".
    Form->AddTrack("saved", tkContaining);
    Form->AddTrack("order", tkContaining);
    ShowTrack(RootAt(tkContaining)->Item(0));
    UiTest::SelectTab(Form->PageControl_Main, Form->TabSheet_Messages);
    // Selects the node named "All" in the main tree on the Messages page.
    Form->TreeView_Main->SetSelected(NodeOf("All"));
    const std::vector<AnsiString> all = {"Order 1 saved", "Invoice 2 printed", "Order 3 printed", "Order 4 saved"};
    ASSERT_EQ(Listed(), all);
    UiTest::PickMenuItem(Form->MainMenu_Zorvane, Form->ClearAllMessageTracking1);
    EXPECT_EQ(Form->TrackList.Count(), 0);
    EXPECT_EQ(Listed(), all);
    // The tree's selection still fills the list when it changes.
    UiTest::SelectTab(Form->PageControl_Main, Form->TabSheet_Tracking);
    Form->AddTrack("Invoice", tkStartWith);
    Form->TreeView_Tracking->SetSelected(RootAt(tkStartWith)->Item(0));
    // Re-adding a track after the clear still lets a selection change refill the list.
    EXPECT_EQ(Listed(), (std::vector<AnsiString>{"Invoice 2 printed"}));
}

TEST_F(TrackingTest, ScreenshotOfTheTrackingPage)
{
    const char16_t* texts[] = {u"Conversion OK", u"Failed To Convert", u"Order 17 saved", u"Printer not ready"};
    // Forty messages cycle through the four texts and the types 0 to 3.
    for (int i = 0; i < 40; ++i) Send({u"TForm1", texts[i % 4], i % 4, u"Startup", u"BUILD-PC"});
    Form->AddTrack("Conversion OK", tkExact);
    Form->AddTrack("Failed", tkStartWith);
    Form->AddTrack("order", tkContaining);
    Form->AddTrack("not ready", tkContaining);
    // Expanding the tree shows every track in the picture.
    Form->TreeView_Tracking->FullExpand();
    ShowTrack(RootAt(tkContaining)->Item(0));
    // Pending events run before the window is rendered.
    UiTest::Settle();
    QDir().mkpath(QString::fromUtf8(ZORVANE_SCREENSHOTS));
    EXPECT_TRUE(UiTest::Render(Form).save(QString::fromUtf8(ZORVANE_SCREENSHOTS) + "/tracking.png", "PNG"));
}

}  // namespace
