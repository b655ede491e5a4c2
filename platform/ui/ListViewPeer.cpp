/*
 * Connects a list control to a Qt table view through a model that publishes only row and column
 * counts, and a delegate that paints each cell straight from the control's rows. Change notices
 * set dirty flags or widen a dirty row range, then call Schedule, which posts one FlushEvent
 * through the pacer. Flush compares the control's counts with what the model published, resets or
 * appends, applies widths, repaints only what changed and then applies any pending scroll request.
 * One event filter sends input from the table, its viewport and the header viewport to the
 * control. An in-place line editor hands its text back to the control.
 */
#include "ListViewPeer.h"

#include "ControlPeer.h"
#include "Forms.h"
#include "ImgList.h"
#include "ItemViewInput.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>

namespace {
// Registered with Qt once, so event() can tell the peer's own posted flush from every other event.
const QEvent::Type FlushEvent = QEvent::Type(QEvent::registerEventType());

// Paints a row's cell from the control's row: images, text, selection and focus marks.
class TListDelegate : public QAbstractItemDelegate {
public:
    // The delegate is parented to the peer, so Qt frees it with the view.
    explicit TListDelegate(TListViewPeer* peer) : QAbstractItemDelegate(peer), FPeer(peer) {}

    // Lays a cell out left to right: a 2-pixel margin, the state image, the small image, then the
    // text, with images in column 0 only. With 16-pixel state and small images and a cell starting
    // at 0, the state image goes at 2, the small image at 19 and the text at 37.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        TCustomListView* lv = FPeer->Control();
        // The model can still publish an old, larger count between a shrink and the next Flush;
        // cells past the control's count draw nothing.
        if (!lv || index.row() >= lv->Items()->Count()) return;
        // Painting reads the row; it makes no item for it.
        const TListItems* rows = lv->Items();
        const int row = index.row();
        const TListItem* item = rows->Made(row);
        int column = index.column();
        QRect r = option.rect;
        // With no item object for the row, item is null: the row counts as unselected, and later
        // the state image gets index -1 and the small image index 0.
        bool selected = item && item->Selected(), focused = FPeer->IsFocusRow(row, item);
        // A selection shows only while the list has the focus or HideSelection is off.
        bool shown = selected && (lv->Focused() || !lv->HideSelection());
        painter->save();
        // Nothing a cell draws reaches its neighbours, whatever its text.
        painter->setClipRect(r, Qt::IntersectClip);
        TImageList* states = column == 0 ? lv->StateImages() : nullptr;
        TImageList* images = column == 0 ? lv->SmallImages() : nullptr;
        int x = r.left() + 2;
        int stateX = x;
        if (states) x += states->Width() + 1;
        int imageX = x;
        if (images) x += images->Width() + 2;
        // Cells run from 0 to the row's sub-item count, so a row with two sub-items has cells 0 to
        // 2; its column 3 paints empty.
        std::string_view cell = column <= rows->SubItemCount(row) ? rows->Cell(row, column) : std::string_view();
        QRect textRect(x, r.top(), std::max(0, r.right() - x - 2), r.height());
        bool cut = false;
        // The text is trimmed to the width of the text area, and cut reports whether something was
        // left out.
        QString text = ShownPart(cell, textRect.width(), &cut);
        // A text cut short must still end in the ellipsis that says it goes on.
        if (cut) text += QChar(0x2026);
        QString elided = option.fontMetrics.elidedText(text, Qt::ElideRight, textRect.width());
        // With RowSelect every column of a selected row is highlighted; otherwise only column 0
        // is.
        bool marked = shown && (lv->RowSelect() || column == 0);
        // The highlight goes first: the row's images stay visible on a selected row.
        if (marked) {
            // Without RowSelect the highlight hugs the text, from 2 pixels before it to 2 past its
            // advance, capped at the cell's right edge: text at 37 with a 40-pixel advance gets a
            // 44-pixel-wide fill if the cell allows it.
            QRect area = lv->RowSelect() ? r : QRect(x - 2, r.top(), std::min(r.right() - x + 3, option.fontMetrics.horizontalAdvance(elided) + 4), r.height());
            painter->fillRect(area, ToQColor(clHighlight));
        }
        if (states || images) {
            TQtCanvas canvas(*painter);
            // Both images are centred vertically in the row.
            if (states) states->Draw(canvas, stateX, r.top() + (r.height() - states->Height()) / 2, item ? item->StateIndex() : -1);
            if (images) images->Draw(canvas, imageX, r.top() + (r.height() - images->Height()) / 2, item ? item->ImageIndex() : 0);
        }
        painter->setPen(ToQColor(marked ? clHighlightText : clWindowText));
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, elided);
        // DrawFocusFrame is told whether this cell begins and ends the framed span: column 0
        // begins it, and the last column ends it, or column 0 alone when RowSelect is off.
        if (focused && lv->Focused() && (lv->RowSelect() || column == 0)) {
            int last = lv->Columns()->Count() - 1;
            DrawFocusFrame(*painter, r, marked, column == 0, column == last || !lv->RowSelect());
        }
        painter->restore();
    }

    // Every row reports the peer's RowHeight, the same value the vertical header uses as its fixed
    // section size.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {50, FPeer->RowHeight()}; }

private:
    TListViewPeer* FPeer;
};
}  // namespace

// ---- TListModel

TCustomListView* TListModel::Control() const { return static_cast<TListViewPeer*>(QObject::parent())->Control(); }

// The model is flat, and its counts are the published ones, not the control's: Qt sees a change
// only after Reset or Append.
int TListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : FRows; }
int TListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : FColumns; }

QVariant TListModel::data(const QModelIndex& index, int role) const
{
    TCustomListView* lv = Control();
    // Only display text is served; other roles and rows past the control's count get an empty
    // QVariant.
    if (role != Qt::DisplayRole || !lv || index.row() >= lv->Items()->Count()) return {};
    const TListItems* rows = lv->Items();
    if (index.column() > rows->SubItemCount(index.row())) return QString();
    // The text is trimmed to the column's width; a column the control lacks gets width 0.
    return ShownPart(rows->Cell(index.row(), index.column()), lv->Columns()->Count() > index.column() ? lv->Columns()->Items(index.column())->Width() : 0);
}

QVariant TListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    TCustomListView* lv = Control();
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || !lv || section >= lv->Columns()->Count()) return {};
    return QString::fromStdString(lv->Columns()->Items(section)->Caption());
}

// Items are enabled but neither selectable nor editable: selection and editing belong to the
// control.
Qt::ItemFlags TListModel::flags(const QModelIndex&) const { return Qt::ItemIsEnabled; }

// Both counts change inside one reset, so views drop every index they hold; Flush uses this when
// rows shrink or columns change.
void TListModel::Reset(int rows, int columns)
{
    beginResetModel();
    FRows = rows;
    FColumns = columns;
    endResetModel();
}

void TListModel::Append(int rows)
{
    // Append only grows: published 10 and asked for 13, it inserts rows 10 to 12; a count at or
    // below 10 is ignored.
    if (rows <= FRows) return;
    beginInsertRows(QModelIndex(), FRows, rows - 1);
    FRows = rows;
    endInsertRows();
}

void TListModel::CaptionsChanged()
{
    // With no columns there is no valid section range to report.
    if (FColumns > 0) emit headerDataChanged(Qt::Horizontal, 0, FColumns - 1);
}

// ---- TListViewPeer

TListViewPeer::TListViewPeer(TCustomListView* control, QWidget* parent)
    : QTableView(parent), FPacer(this, FlushEvent)
{
    // Pairs the peer with its control, which Control() later reads back through ControlOf.
    ControlPeer::Bind(this, control);
    FModel = new TListModel(this);
    setItemDelegate(new TListDelegate(this));
    // The table keeps no selection or editing of its own; the delegate paints the control's state.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    setTabKeyNavigation(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    TQuietScrollBar::InstallOn(this);
    // Per-item vertical scrolling makes the vertical bar's value a row index, which TopRow,
    // RepaintRows and ApplyScrollRequest rely on.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFocusPolicy(Qt::ClickFocus);
    setFont(control->Font().ToQFont());
    QHeaderView* rows = verticalHeader();
    rows->hide();
    // Fixed rows keep every row at the default section size, which RowHeight sets here and Flush
    // keeps current.
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setMinimumSectionSize(1);
    rows->setDefaultSectionSize(RowHeight());
    QHeaderView* header = horizontalHeader();
    header->setSectionsMovable(false);
    header->setHighlightSections(false);
    // A zero minimum lets a control column of width 0 be applied exactly.
    header->setMinimumSectionSize(0);
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The table would select a column on a header press; the control decides what a click does.
    QObject::disconnect(header, &QHeaderView::sectionPressed, this, nullptr);
    QObject::disconnect(header, &QHeaderView::sectionEntered, this, nullptr);
    setModel(FModel);
    // Publishes the control's first counts; the model only changes after this through Reset or
    // Append.
    FModel->Reset(control->Items()->Count(), control->Columns()->Count());
    // ApplyColumns' own resizeSection calls also emit sectionResized; FApplying keeps those from
    // being reported as the user's.
    connect(header, &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        TCustomListView* lv = Control();
        if (FApplying || !lv) return;
        CallGuarded([&] { lv->ColumnResizedByUser(logical, size); });
    });
    // A header click reaches the control as HDN_ITEMCLICK; sections are clickable only while the
    // control's ColumnClick is set.
    connect(header, &QHeaderView::sectionClicked, this, [this](int logical) {
        TCustomListView* lv = Control();
        if (!lv) return;
        CallGuarded([&] { lv->HeaderNotify(HDN_ITEMCLICK, logical); });
    });
    // The three filters let eventFilter see the table's, the cells' and the header's events before
    // the table acts on them.
    installEventFilter(this);
    viewport()->installEventFilter(this);
    header->viewport()->installEventFilter(this);
    ApplyColumns();
}

TCustomListView* TListViewPeer::Control() const { return static_cast<TCustomListView*>(ControlPeer::ControlOf(this)); }

int TListViewPeer::RowHeight() const
{
    TCustomListView* lv = Control();
    // The taller of the font plus 3 and each image list plus 1: a 13-pixel font with 16-pixel
    // small images gives max(16, 17) = 17.
    int height = QFontMetrics(font()).height() + 3;
    if (lv && lv->StateImages()) height = std::max(height, lv->StateImages()->Height() + 1);
    if (lv && lv->SmallImages()) height = std::max(height, lv->SmallImages()->Height() + 1);
    return height;
}

void TListViewPeer::Schedule()
{
    // Coalesces: however many changes come before the flush, one event is posted.
    if (FPosted) return;
    FPosted = true;
    FPacer.Request();
}

bool TListViewPeer::event(QEvent* e)
{
    if (e->type() == FlushEvent) {
        // A flush called directly clears FPosted, so the posted event arriving afterwards does
        // nothing.
        if (FPosted) CallGuarded([this] { Flush(); });
        return true;
    }
    return QTableView::event(e);
}

void TListViewPeer::Flush()
{
    // Cleared first, so a change made after this point schedules a new flush.
    FPosted = false;
    FPacer.Applied();
    TCustomListView* lv = Control();
    if (!lv) return;
    FApplying = true;
    int rows = lv->Items()->Count();
    int columns = lv->Columns()->Count();
    // Setting the size walks every row, even when it is the same.
    if (verticalHeader()->defaultSectionSize() != RowHeight()) verticalHeader()->setDefaultSectionSize(RowHeight());
    // A shrink cannot be expressed by Append, so it resets; a reset can move the scroll bars, so
    // their positions are saved and restored, except that Cleared asks for the top.
    if (FReset || columns != FModel->PublishedColumns() || rows < FModel->PublishedRows()) {
        int top = FScrollToTop ? 0 : verticalScrollBar()->value();
        int left = horizontalScrollBar()->value();
        FModel->Reset(rows, columns);
        // The reset model's sections need the control's widths; ApplyColumns clears this flag, so
        // the later check does not apply them twice.
        FColumnsDirty = true;
        ApplyColumns();
        // Recomputes the scroll ranges for the new rows first; set against the old range, the
        // saved positions could be clamped.
        updateGeometries();
        verticalScrollBar()->setValue(top);
        horizontalScrollBar()->setValue(left);
        viewport()->update();
    } else if (rows > FModel->PublishedRows()) {
        FModel->Append(rows);
    }
    if (FColumnsDirty) ApplyColumns();
    // The first row stands in for the focused row while there is none: it changes with the mark.
    const bool firstRowStandsIn = !lv->ItemFocused() && rows > 0;
    // An empty range, first 0 and last -1, makes RepaintRows return at once.
    if (FDataDirty) {
        viewport()->update();
    } else {
        RepaintRows(FDirtyFirst, FDirtyLast);
        // When the first row starts or stops standing in for the focus, row 0's frame changes, so
        // it is repainted.
        if (firstRowStandsIn != FFirstRowStoodIn) RepaintRows(0, 0);
    }
    FFirstRowStoodIn = firstRowStandsIn;
    FReset = FScrollToTop = FDataDirty = false;
    FDirtyFirst = 0;
    FDirtyLast = -1;
    // Runs after the counts and geometry are current, so the requested row index is valid.
    ApplyScrollRequest();
    FApplying = false;
}

void TListViewPeer::RowChanged(int row)
{
    // An empty range starts at the row; after that it only widens: rows 5, 2 and 9 give 2 to 9.
    if (FDirtyFirst > FDirtyLast) {
        FDirtyFirst = FDirtyLast = row;
    } else {
        FDirtyFirst = std::min(FDirtyFirst, row);
        FDirtyLast = std::max(FDirtyLast, row);
    }
    Schedule();
}

bool TListViewPeer::IsFocusRow(int row, const TListItem* item) const
{
    // Taking the focus with no focused row, the list frames its first row without marking it
    // focused or selected: no change is reported, and the keys start from that row.
    const TListItem* focused = Control()->ItemFocused();
    return focused ? focused == item : row == 0;
}

void TListViewPeer::RepaintRows(int firstRow, int lastRow)
{
    // Only the rows that show; rows below or above the view cost nothing.
    int top = verticalScrollBar()->value();
    int rowHeight = std::max(1, RowHeight());
    int first = std::max(firstRow, top);
    // With top 10, a 170-pixel viewport and 17-pixel rows, the last row that can show is 21; a
    // dirty range of 3 to 15 repaints rows 10 to 15, a strip 102 pixels high from the viewport's
    // top.
    int last = std::min(lastRow, top + viewport()->height() / rowHeight + 1);
    if (first > last) return;
    viewport()->update(QRect(0, (first - top) * rowHeight, viewport()->width(), (last - first + 1) * rowHeight));
}

void TListViewPeer::ApplyColumns()
{
    TCustomListView* lv = Control();
    if (!lv) return;
    // The old value is restored, so a call from inside Flush leaves FApplying set.
    bool saved = FApplying;
    FApplying = true;
    QHeaderView* header = horizontalHeader();
    // Only published columns have header sections; a column the control adds waits for the reset
    // Flush makes when counts differ.
    int count = std::min(lv->Columns()->Count(), FModel->PublishedColumns());
    for (int i = 0; i < count; ++i) {
        int width = lv->Columns()->Items(i)->Width();
        if (header->sectionSize(i) != width) header->resizeSection(i, width);
    }
    header->setSectionsClickable(lv->ColumnClick());
    setShowGrid(lv->GridLines());
    // Captions are sent again on every pass, since a caption change sets no count.
    FModel->CaptionsChanged();
    FColumnsDirty = false;
    FApplying = saved;
}

// Rounds down, at least 1: 170 or 175 pixels over 17-pixel rows give 10.
int TListViewPeer::FullyVisibleRows() const { return std::max(1, viewport()->height() / std::max(1, RowHeight())); }

int TListViewPeer::TopRow() const { return verticalScrollBar()->value(); }

// The scroll bar clamps the sum to its range.
void TListViewPeer::ScrollByRows(int rows) { verticalScrollBar()->setValue(verticalScrollBar()->value() + rows); }

// Consumes the control's request once, clearing it before scrolling. With a 180-pixel viewport and
// 17-pixel rows, 10 rows fit fully and a part row shows; at top 0, row 10 stays put when partial
// is allowed, else top becomes 1; row 25 makes top 16.
void TListViewPeer::ApplyScrollRequest()
{
    TCustomListView* lv = Control();
    if (!lv || !lv->FScrollItem) return;
    int row = lv->FScrollItem->Index();
    bool partialOK = lv->FScrollPartial;
    lv->FScrollItem = nullptr;
    // Viewport height and scroll range must match the current rows before the row is placed.
    updateGeometries();
    int rowHeight = std::max(1, RowHeight());
    int height = viewport()->height();
    int full = std::max(1, height / rowHeight);
    bool partRow = height % rowHeight != 0;
    int top = verticalScrollBar()->value();
    if (row < top) {
        top = row;
    } else if (row >= top + full) {
        if (!(partialOK && partRow && row == top + full)) top = row - full + 1;
    }
    verticalScrollBar()->setValue(top);
}

int TListViewPeer::RowAt(int x, int y, int* column) const
{
    // The point is in the control's coordinates; outside the viewport, over the header or a scroll
    // bar, there is no row.
    QPoint at = viewport()->mapFrom(this, QPoint(x, y));
    if (!viewport()->rect().contains(at)) return -1;
    QModelIndex index = indexAt(at);
    if (column) *column = index.isValid() ? index.column() : -1;
    return index.isValid() ? index.row() : -1;
}

void TListViewPeer::SyncScrollBars(TWindowScrollBar& horz, TWindowScrollBar& vert) const
{
    // No update here: the header asks for the position while it paints.
    const QScrollBar* bars[] = {horizontalScrollBar(), verticalScrollBar()};
    TWindowScrollBar* states[] = {&horz, &vert};
    // Copies each bar's range, position and visibility into the control's scroll state.
    for (int i = 0; i < 2; ++i) {
        states[i]->Min = bars[i]->minimum();
        states[i]->Max = bars[i]->maximum();
        states[i]->Pos = bars[i]->value();
        states[i]->Visible = bars[i]->isVisible();
    }
}

void TListViewPeer::ApplyScrollBars(const TWindowScrollBar& horz, const TWindowScrollBar& vert)
{
    // Only positions go back to the table; range and visibility stay the table's.
    if (horizontalScrollBar()->value() != horz.Pos) horizontalScrollBar()->setValue(horz.Pos);
    if (verticalScrollBar()->value() != vert.Pos) verticalScrollBar()->setValue(vert.Pos);
}

// ---- input

int TListViewPeer::DividerAt(int x) const
{
    // The divider that a press at x grabs, found as the header itself finds it.
    const QHeaderView* header = horizontalHeader();
    int visual = header->visualIndexAt(x);
    if (visual < 0) return -1;
    int logical = header->logicalIndex(visual);
    int start = header->sectionViewportPosition(logical);
    // Within the grip margin of a section's start the divider belongs to the visible section
    // before it; within the margin of its end, to the section itself. With a 4-pixel margin and
    // section 1 at 100 to 179, x = 102 gives section 0, 177 gives 1 and 150 gives -1.
    int grip = header->style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, header);
    if (x < start + grip) {
        while (visual > 0) {
            int before = header->logicalIndex(--visual);
            if (!header->isSectionHidden(before)) return before;
        }
        return -1;
    }
    if (x > start + header->sectionSize(logical) - grip) return logical;
    return -1;
}

bool TListViewPeer::HeaderEvent(QEvent* e)
{
    TCustomListView* lv = Control();
    if (!lv) return false;
    switch (e->type()) {
    case QEvent::MouseButtonPress: {
        auto* m = static_cast<QMouseEvent*>(e);
        if (m->button() != Qt::LeftButton) break;
        // A left press on a divider starts a track; the release sends the matching end with the
        // same column.
        int divider = DividerAt(int(m->position().x()));
        if (divider >= 0) {
            FTrackedColumn = divider;
            CallGuarded([&] { lv->HeaderNotify(HDN_BEGINTRACK, divider); });
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        if (FTrackedColumn >= 0) {
            int column = FTrackedColumn;
            FTrackedColumn = -1;
            CallGuarded([&] { lv->HeaderNotify(HDN_ENDTRACK, column); });
        }
        break;
    case QEvent::Paint:
        // The peer's own changes, made while FApplying is set, send no custom-draw notice.
        if (!FApplying) CallGuarded([&] { lv->HeaderNotify(NM_CUSTOMDRAW, -1); });
        break;
    default:
        break;
    }
    // Events are never consumed: the header still does its own press, drag and paint.
    return false;
}

bool TListViewPeer::eventFilter(QObject* watched, QEvent* e)
{
    TCustomListView* lv = Control();
    if (!lv) return false;
    if (watched == horizontalHeader()->viewport()) return HeaderEvent(e);
    if (watched == FEditor) {
        if (e->type() == QEvent::KeyPress) {
            int key = static_cast<QKeyEvent*>(e)->key();
            // Return and Enter accept, Escape discards; consumed, so neither the line edit nor the
            // table acts on the key.
            if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
                CommitEditor(key != Qt::Key_Escape);
                return true;
            }
        } else if (e->type() == QEvent::FocusOut) {
            // Losing the focus accepts the edit.
            CommitEditor(true);
        }
        return false;
    }
    return RouteItemViewInput(lv, this, watched, e);
}

// ---- in-place editing

void TListViewPeer::StartEditor(int row, const AnsiString& text)
{
    // Only one editor exists at a time; an open one is closed without committing.
    StopEditor();
    QRect cell = visualRect(FModel->index(row, 0));
    // A child of the viewport, placed over column 0 of the row and one pixel taller each way.
    FEditor = new QLineEdit(viewport());
    FEditor->setFrame(true);
    FEditor->setText(QString::fromStdString(text));
    FEditor->selectAll();
    FEditor->setGeometry(cell.adjusted(0, -1, 0, 1));
    FEditor->installEventFilter(this);
    FEditor->show();
    FEditor->setFocus();
}

void TListViewPeer::StopEditor()
{
    if (!FEditor) return;
    QLineEdit* editor = FEditor;
    // FEditor is cleared and the filter removed before hiding, so the focus loss that hiding or
    // CommitEditor's setFocus causes does not commit again; deleteLater defers the deletion, since
    // this can run inside the editor's own event.
    FEditor = nullptr;
    editor->removeEventFilter(this);
    editor->hide();
    editor->deleteLater();
}

void TListViewPeer::CommitEditor(bool accept)
{
    if (!FEditor) return;
    // The text is copied before StopEditor hands the editor to deleteLater.
    AnsiString text = FEditor->text().toStdString();
    StopEditor();
    // The focus is back on the list before the control hears of the edit.
    setFocus();
    if (TCustomListView* lv = Control()) CallGuarded([&] { lv->EndEdit(text, accept); });
}
