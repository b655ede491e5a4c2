#pragma once
// The main window: one class, one header; its implementation has one source file per concern:
//   MainFormFrame.cpp      the form resource: layout, pages, menus, images, dialogs
//   MainFormUnit.cpp       intake and the message store
//   MainFormTree.cpp       the message tree
//   MainFormList.cpp       the message list and its column menu
//   MainFormFilters.cpp    the filter view
//   MainFormViews.cpp      page changes, view commands, Expert Mode, activation, resize, Close,
//                          About, Code Examiner
//   MainFormExaminer.cpp   opening the Code Examiner's window
//   MainFormSource.cpp     the source window
//   MainFormKeyMarks.cpp   user key marks
//   MainFormTracking.cpp   message tracking
//   MainFormLifecycle.cpp  creation and destruction, settings, the Options dialog
//   MainFormSavedMarks.cpp key marks and message tracks kept in the registry

#include "ComCtrls.h"
#include "Dialogs.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "GroupPanelExp.h"
#include "ImgList.h"
#include "ListViewEx.h"
#include "Menus.h"
#include "OBList.h"
#include "OleAuto.h"
#include "PanelExpander.h"
#include "StdCtrls.h"
#include "TreeView.h"

#include <string_view>
#include <unordered_map>
#include <vector>

// One received message as the viewer keeps it. Its field ClassName (the sender's class) hides the
// root class's ClassName function, which it does not override.
class TTraceInfo : public TObject {
public:
    AnsiString ClassName;
    AnsiString MessageStr;
    int32_t MessageType = 0;
    AnsiString MessageGroup;
    AnsiString ComputerName;
    AnsiString MessageID;
    AnsiString UnitFileName;
    AnsiString MessageDate;
    AnsiString MessageTime;
    int64_t TraceID = 0;   // wide enough never to run out
};

// How a track's text is compared with a message's text (ignoring case).
enum TTrackKind : int32_t { tkExact = 0, tkStartWith = 1, tkContaining = 2 };

// One message track.
class TTrackInfo : public TObject {
public:
    AnsiString TrackMessage;
    int32_t TrackKind = tkExact;
};

class TForm_Main : public TForm {
public:
    explicit TForm_Main(TComponent* AOwner);
    ~TForm_Main() override;
    AnsiString ClassName() const override { return "TForm_Main"; }
    void WndProc(TMessage& message) override;

    // ---- Frame: layout (MainFormFrame.cpp)
    TPanel* Panel_Main;
    TStatusBar* StatusBar_Main;
    TPanel* Panel_Main_Spacer_Top;
    TPanel* Panel_Main_Spacer_Bottom;
    TPageControl* PageControl_Main;
    TSplitter* Splitter_Main_Vert;
    TPanel* Panel_Main_Client_1;
    TPanel* Panel_Main_Client_2;
    TPanel* Panel_Main_Messages;
    TListViewEx* ListViewEx_Messages;
    TSplitter* Splitter_Main_Horiz;
    TPanel* Panel_Main_Source;
    TListView* ListView_Source;

    // ---- Frame: pages and their controls
    TTabSheet* TabSheet_Messages;
    TTreeView* TreeView_Main;
    TTabSheet* TabSheet_Filters;
    TGroupPanelExp* GroupPanelExp1;
    TPanelExpander* PanelExpander_Class;
    TPanelExpander* PanelExpander_Computer;
    TPanelExpander* PanelExpander_MessType;
    TPanelExpander* PanelExpander_Group;
    TTabSheet* TabSheet_UserKeyMarks;
    TListViewEx* ListViewEx_KeyMarks;
    TPanel* Panel1;
    TLabel* Label1;
    TLabel* Label_UnitName;
    TLabel* Label2;
    TLabel* Label_LineNum;
    TTabSheet* TabSheet_Tracking;
    TTreeView* TreeView_Tracking;

    // ---- Frame: main menu
    TMainMenu* MainMenu_Zorvane;
    TMenuItem* MainMenu_File;
    TMenuItem* CodeExaminer1;
    TMenuItem* MainMenu_Options;
    TMenuItem* N1;
    TMenuItem* MainMenu_Close;
    TMenuItem* View1;
    TMenuItem* MessageFilterTree1;
    TMenuItem* MessagesWindow1;
    TMenuItem* SourceWindow1;
    TMenuItem* N5;
    TMenuItem* ExpertMode1;
    TMenuItem* MessageOptions1;
    TMenuItem* MessageTracking1;
    TMenuItem* N3;
    TMenuItem* ClearMessages1;
    TMenuItem* ClearAllMessageTracking1;
    TMenuItem* ClearAllUserKeyMarks1;
    TMenuItem* ClearSource;
    TMenuItem* Help1;
    TMenuItem* About1;

    // ---- Frame: popup menus
    TPopupMenu* PopupMenu_ShowWindow;
    TMenuItem* MessageFilterTree2;
    TMenuItem* MessagesWindow2;
    TMenuItem* SourceWindow2;
    TPopupMenu* PopupMenu_Messages;
    TMenuItem* HoldList1;
    TMenuItem* N6;
    TMenuItem* ClassName1;
    TMenuItem* Message1;
    TMenuItem* Group1;
    TMenuItem* Date1;
    TMenuItem* Time1;
    TMenuItem* ComputerName1;
    TPopupMenu* PopupMenu_Source;
    TMenuItem* AddKeyMarkwithDescription1;
    TPopupMenu* PopupMenu_KeyMarks;
    TMenuItem* ClearKeyMark1;
    TMenuItem* N2;
    TMenuItem* ClearsAllKeyMarks1;
    TPopupMenu* PopupMenu_Tracking;
    TMenuItem* AddNewMessageTrack1;
    TMenuItem* DeleteMessageTrack1;
    TMenuItem* N4;
    TMenuItem* ClearAllTracking1;

    // ---- Frame: images and dialogs
    TImageList* ImageList_ListViewMessage;
    TImageList* ImageList_TreeView;
    TImageList* ImageList_Source;
    TOpenDialog* OpenDialog1;

    // ---- Intake and store (MainFormUnit.cpp)
    TObjectList TraceList;
    int64_t NextTraceID = 0;
    // Takes in one message of a client (through TZorvane.AddTrace).
    void AddTrace(BSTR ClassName, BSTR MessageStr, int32_t MessageType, BSTR MessageGroup, BSTR ComputerName,
                  BSTR MessageID, BSTR UnitFileName, double MessageDateTime);
    // Shows one message in the view of the active page.
    void ShowTrace(TTraceInfo* TraceInfo);
    // Appends the message row of one message to the message list.
    void AddMessageRow(TTraceInfo* TraceInfo);
    void ClearMessages1Click(TObject* Sender);
    TTraceInfo* Traces(int index) const { return static_cast<TTraceInfo*>(TraceList.Items(index)); }

    // ---- Message tree (MainFormTree.cpp)
    // A message's class, group and computer upper-cased, the keys of its nodes and boxes: made
    // once per message, however long its names.
    struct TNameKeys {
        explicit TNameKeys(const TTraceInfo* TraceInfo);
        AnsiString Class, Group, Computer;
    };
    void UpdateTreeAndFilters(TTraceInfo* TraceInfo, const TNameKeys& Keys);
    void AddClassNode(TTraceInfo* TraceInfo, const AnsiString& Key);
    void AddGroupNode(TTraceInfo* TraceInfo, const AnsiString& Key);
    void ShowTraceIfSelected(TTraceInfo* TraceInfo);
    void TreeView_MainChange(TObject* Sender, TTreeNode* Node);
    // Whether the message belongs to the node.
    bool BelongsToNode(const TTraceInfo* TraceInfo, const TTreeNode* Node) const;
    // The tree's and the filter panels' share of "Clear All Messages".
    void ClearTreeAndFilters();

    // ---- Message list (MainFormList.cpp)
    int32_t ClassNameWidth = 100;
    int32_t MessageWidth = 350;
    int32_t GroupWidth = 100;
    int32_t DateWidth = 75;
    int32_t TimeWidth = 75;
    int32_t ComputerNameWidth = 100;
    void ClassName1Click(TObject* Sender);
    void Message1Click(TObject* Sender);
    void Group1Click(TObject* Sender);
    void Date1Click(TObject* Sender);
    void Time1Click(TObject* Sender);
    void ComputerName1Click(TObject* Sender);
    void ToggleMenuCheck(TObject* Sender);
    void ListViewEx_MessagesSorted(TObject* Sender, int& Column);
    void ListViewEx_MessagesChange(TObject* Sender, TListItem* Item, TItemChange Change);
    void HoldList1Click(TObject* Sender);

    // ---- Filter view (MainFormFilters.cpp)
    void AddFixedFilterBoxes();
    bool PassesFilters(const TTraceInfo* TraceInfo) const;
    // The rows of each stored message's class, group and computer boxes, by position in
    // TraceList, found at intake: a refill looks up no text while the panels keep their rows.
    struct TFilterRows {
        int Class, Group, Computer;
    };
    std::vector<TFilterRows> FilterRows;
    unsigned FilterRowsGenerations[3] = {};
    // Keys: the message's own, when the caller has them.
    TFilterRows& FilterRowsOf(int Index, const TNameKeys* Keys = nullptr);
    bool PassesFilters(int Index);
    // The filter test on the rows of a message's boxes (-1 for a key without a box).
    bool RowsPass(const TFilterRows& Rows, int32_t MessageType) const;
    void ShowTraceIfFiltered(TTraceInfo* TraceInfo);
    void RefreshFilteredList();
    void WMExpanderCheckClick(TMessage& Message);

    // ---- Pages, views and commands (MainFormViews.cpp)
    int32_t MessagesPanelHeight = 250;
    void PageControl_MainChange(TObject* Sender);
    void MessageFilterTree1Click(TObject* Sender);
    void MessagesWindow1Click(TObject* Sender);
    void SourceWindow1Click(TObject* Sender);
    void MessageFilterTree2Click(TObject* Sender);
    void MessagesWindow2Click(TObject* Sender);
    void SourceWindow2Click(TObject* Sender);
    void ExpertMode1Click(TObject* Sender);
    void FormActivate(TObject* Sender);
    void FormResize(TObject* Sender);
    void Splitter_Main_VertMoved(TObject* Sender);
    void MainMenu_CloseClick(TObject* Sender);
    void About1Click(TObject* Sender);
    void CodeExaminer1Click(TObject* Sender);
    // The parts of a page change: arranging the right-hand area, then refilling the list.
    void ArrangeForPage();
    void RefillForPage();
    // Makes the page active as the user's selection would.
    void ShowPage(TTabSheet* Page);

    // ---- Code Examiner (MainFormExaminer.cpp)
    void OpenCodeExaminer(const AnsiString& FileName);

    // ---- Source window (MainFormSource.cpp)
    // The path of the unit shown, exactly as received; empty when none is shown.
    AnsiString SourceFileName;
    void ListViewEx_MessagesDblClick(TObject* Sender);
    // Reads the unit and shows it in place of what the window showed; returns the lines read.
    // A file that cannot be read raises EFOpenError saying why and leaves the window as it was.
    std::vector<AnsiString> LoadSourceFile(const AnsiString& FileName);
    // Selects the first line holding the identifier, or says "Message ID Not Found".
    void GotoMessageID(const std::vector<AnsiString>& Lines, const AnsiString& MessageID);
    // Selects and reveals the row; an index without a row selects nothing.
    void GotoSourceLine(int Index);
    void ClearSourceClick(TObject* Sender);
    // Empties the window for another unit; the header stays as it was.
    void EmptySourceWindow();
    // Shows the lines as the rows of the unit, with the key-mark images of its marks.
    void ShowSourceLines(const AnsiString& FileName, const std::vector<AnsiString>& Lines);
    // The file on disk that a unit path names: "\" read as "/", and where the exact path names
    // nothing, a path differing only in letter case; empty when no file exists (or the path holds
    // a zero byte).
    static AnsiString LocateSourceFile(const AnsiString& FileName);
    // Whether two unit paths name one unit: the same text but for the letter case of a to z, and
    // not two files that differ only so.
    static bool SameUnit(const AnsiString& A, const AnsiString& B);

    // ---- User key marks (MainFormKeyMarks.cpp)
    // A mark is one row of ListViewEx_KeyMarks: caption, sub-item 0 the line number text,
    // sub-item 1 the unit, sub-item 2 empty or (described mark) the line's text.
    TListItem* AddKeyMark(const AnsiString& Caption, const AnsiString& LineNumber, const AnsiString& UnitName,
                          const AnsiString& Description);
    void ListView_SourceDblClick(TObject* Sender);
    void AddKeyMarkwithDescription1Click(TObject* Sender);
    void ListView_SourceMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    // The marks of one unit by line number, taken from the key-mark list when made: loading a
    // unit tests each of its lines against them, looking at the marks of that line's number only.
    class TKeyMarkIndex {
    public:
        TKeyMarkIndex(const TListItems* Marks, const AnsiString& UnitFileName);
        // Whether a mark of the unit has the line's number text and, ignoring case, its text
        // without leading blanks.
        bool IsKeyMarked(const AnsiString& LineText, const AnsiString& LineNumber) const;

    private:
        std::unordered_map<AnsiString, std::vector<AnsiString>> FLineTexts;   // upper-cased, by number
    };
    void ListViewEx_KeyMarksDblClick(TObject* Sender);
    void ListViewEx_KeyMarksChange(TObject* Sender, TListItem* Item, TItemChange Change);
    void ClearKeyMark1Click(TObject* Sender);
    void ClearsAllKeyMarks1Click(TObject* Sender);
    void ClearAllUserKeyMarks1Click(TObject* Sender);
    void ListViewEx_KeyMarksMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    // Goes to the mark's line; true when the source window now shows it selected.
    bool GotoKeyMark(TListItem* Mark);

    // ---- Message tracking (MainFormTracking.cpp)
    TObjectList TrackList;
    TTrackInfo* Tracks(int index) const { return static_cast<TTrackInfo*>(TrackList.Items(index)); }
    // The root node of the kind's caption: a top-level node of TreeView_Tracking, or nullptr.
    TTreeNode* FindTrackingRoot(const AnsiString& Caption) const;
    // The kind of a track's node: its parent is one of the three roots; -1 for any other node.
    int KindOfTrackNode(const TTreeNode* Node) const;
    // Appends a track of the kind with its node under the kind's root.
    TTrackInfo* AddTrack(const AnsiString& TrackMessage, TTrackKind TrackKind);
    void AddNewMessageTrack1Click(TObject* Sender);
    void MessageTracking1Click(TObject* Sender);
    void RefreshTrackingList(bool ClearFirst);
    void TreeView_TrackingChange(TObject* Sender, TTreeNode* Node);
    void ShowTraceIfTracked(TTraceInfo* TraceInfo);
    void DeleteMessageTrack1Click(TObject* Sender);
    void TreeView_TrackingClick(TObject* Sender);
    void ClearAllTracking1Click(TObject* Sender);
    void ClearAllMessageTracking1Click(TObject* Sender);
    // The track the selected node stands for, or nullptr (none selected, a root, no entry).
    TTrackInfo* SelectedTrack() const;
    // A track's kind and text made ready to be matched with message texts, each in time linear in
    // the message's length, however the track's text repeats itself.
    class TTrackMatcher {
    public:
        TTrackMatcher() = default;
        TTrackMatcher(int32_t Kind, const AnsiString& Text);
        bool Matches(std::string_view MessageStr) const;

    private:
        int32_t FKind = tkExact;
        AnsiString FText;                 // upper-cased, a to z
        std::vector<size_t> FBorders;     // containing: the longest border of each prefix
    };
    // What a new message is matched with: the selected track, made ready when first needed after
    // the selection or the tracks changed, so that intake does not look the track up for every
    // message.
    struct TTrackPattern {
        bool Valid = false;
        bool Found = false;
        int TrackCount = 0;
        TTrackMatcher Matcher;
    };
    TTrackPattern SelectedPattern;
    const TTrackPattern& CurrentPattern();

    // ---- Creation and destruction (MainFormLifecycle.cpp)
    void FormCreate(TObject* Sender);
    void FormDestroy(TObject* Sender);

    // ---- Settings (MainFormLifecycle.cpp): read once at start, written once at exit; the
    // Options dialog changes only the fields. The view states are the View menu's check marks.
    bool ShowLineNums = true;
    bool ExpandMessages = false;
    bool ExpandFilters = false;
    bool SaveUserKeyMarks = true;
    bool SaveMessageTracking = true;
    void LoadSettings();
    void SaveSettings();
    void MainMenu_OptionsClick(TObject* Sender);
    bool ReadSetting(const char* name, bool def);
    void WriteSetting(const char* name, bool value);
    void SaveWindowSettings();   // placement, widths and the nine settings
    std::vector<std::pair<TCustomListView*, const char*>> ColumnWidthParts() const;
    // Reads one part of what is stored; false when the registry file failed on the way (also
    // where the reading took the failure quietly), which the start box names with its cause.
    bool ReadWhole(const AnsiString& what, const std::function<void()>& read);
    bool Unread(const AnsiString& part) const;

    // What could not be read at start, a line each for the error box that creation shows.
    std::vector<AnsiString> LoadProblems;
    // Settings (by value name), the placement ("Form_Main") and column widths (by prefix) whose
    // stored values could not be read: left as they are at exit.
    std::vector<AnsiString> UnreadSettings;

    // ---- Saved key marks and message tracks (MainFormSavedMarks.cpp)
    // Set once the stored set has been read whole; only then may exit replace it.
    bool KeyMarksRead = false;
    bool MessageTracksRead = false;
    // Whether the stored set held entries that cannot be read (only the registry's user puts
    // them there): only then does a rewrite look for them, to keep them.
    bool KeyMarksUnreadable = false;
    bool MessageTracksUnreadable = false;
    void WriteKeyMarks();
    void WriteMessageTracks();
    void ReadKeyMarks();
    void ReadMessageTracks();

private:
    // The form resource.
    void CreateComponents();
    void CreateMenus();
    void CreateImages();
};

extern TForm_Main* Form_Main;
