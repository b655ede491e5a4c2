#pragma once
// The list view's Qt peer: a table over a model adapter that publishes the control's rows. The
// control records what changed; the peer applies it once per turn of the message loop (a posted
// event, served before painting) or at once when the control needs the peer's geometry. The
// table never selects, sorts, searches or edits on its own: input goes to the control as window
// messages, and the delegate paints selection and focus from the control's rows.

#include "ListView.h"

#include "ControlPeer.h"

#include <QAbstractTableModel>
#include <QTableView>

class QLineEdit;

class TListModel : public QAbstractTableModel {
public:
    explicit TListModel(QObject* parent) : QAbstractTableModel(parent) {}
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    int PublishedRows() const { return FRows; }
    int PublishedColumns() const { return FColumns; }
    void Reset(int rows, int columns);
    void Append(int rows);
    void CaptionsChanged();

private:
    TCustomListView* Control() const;
    int FRows = 0;
    int FColumns = 0;
};

class TListViewPeer : public QTableView {
public:
    TListViewPeer(TCustomListView* control, QWidget* parent);
    TCustomListView* Control() const;

    // What changed since the last update.
    void RowsAppended() { Schedule(); }
    // Everything shown changed (a setting, the focus); a row's change repaints that row only.
    void DataChanged() { FDataDirty = true; Schedule(); }
    void RowChanged(int row);
    void ColumnsChanged() { FColumnsDirty = true; Schedule(); }
    void StructureChanged() { FReset = true; Schedule(); }
    void Cleared() { FReset = true; FScrollToTop = true; Schedule(); }
    void ScrollRequested() { Schedule(); }
    // Applies everything pending now.
    void Flush();

    int RowHeight() const;
    int FullyVisibleRows() const;
    int TopRow() const;
    void ScrollByRows(int rows);
    // Row (and column) at a point of the control's coordinates; -1 when none.
    int RowAt(int x, int y, int* column = nullptr) const;
    void StartEditor(int row, const AnsiString& text);
    void StopEditor();
    // The row that shows the focus frame while the list has the focus.
    bool IsFocusRow(int row, const TListItem* item) const;
    void SyncScrollBars(TWindowScrollBar& horz, TWindowScrollBar& vert) const;
    void ApplyScrollBars(const TWindowScrollBar& horz, const TWindowScrollBar& vert);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Schedule();
    void ApplyColumns();
    void ApplyScrollRequest();
    void RepaintRows(int first, int last);
    bool HeaderEvent(QEvent* event);
    int DividerAt(int x) const;
    void CommitEditor(bool accept);
    TListModel* FModel;
    bool FPosted = false;
    TFramePacer FPacer;
    bool FReset = false;
    bool FScrollToTop = false;
    bool FDataDirty = false;
    int FDirtyFirst = 0;
    int FDirtyLast = -1;
    bool FFirstRowStoodIn = false;
    bool FColumnsDirty = true;
    // Set while the peer applies the control's state, so that Qt's echo is not taken for input.
    bool FApplying = false;
    int FTrackedColumn = -1;   // the column whose divider the user drags
    QLineEdit* FEditor = nullptr;
};
