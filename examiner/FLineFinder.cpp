/*
 * Builds the line finder form in code: a top panel with the line-number and current-line labels
 * and a magnifier button, a bottom panel with a Close button, and a list box filling the rest. The
 * button selects the list item that the line-number label names, and clicking either the button or
 * the list shows the selected item's 1-based number in the current-line label.
 */
#include "FLineFinder.h"

#include <QPainter>

namespace {

// A 16 by 16 magnifying glass, normal on the left and greyed on the right.
QImage MagnifierGlyph()
{
    // Two 16-pixel frames side by side, matching SetNumGlyphs(2) below: the first drawn in navy
    // with a blue lens, the second in grey.
    QImage glyph(32, 16, QImage::Format_ARGB32);
    glyph.fill(Qt::transparent);
    QPainter painter(&glyph);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor lenses[] = {QColor(0, 0, 128), QColor(128, 128, 128)};
    for (int i = 0; i < 2; ++i) {
        painter.save();
        painter.translate(16 * i, 0);
        painter.setPen(QPen(lenses[i], 2));
        painter.setBrush(QColor(i ? 224 : 200, i ? 224 : 230, i ? 224 : 255));
        painter.drawEllipse(QRectF(1.5, 1.5, 9, 9));
        painter.setPen(QPen(lenses[i], 3, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(10, 10), QPointF(14, 14));
        painter.restore();
    }
    return glyph;
}

}  // namespace

TForm_LineFinder::TForm_LineFinder(TComponent* AOwner) : TForm(AOwner)
{
    BeginLoading();
    SetName("Form_LineFinder");
    SetCaption("Line Finder");
    SetBounds(176, 186, 784, 415);

    Panel2 = new TPanel(this);
    Panel2->SetName("Panel2");
    Panel2->SetParent(this);
    Panel2->SetHeight(37);
    Panel2->SetAlign(alTop);
    Panel2->SetTabOrder(0);

    // Every label sits at top 12 in the top panel; only the two number labels are navy and bold.
    auto label = [this](const AnsiString& name, const AnsiString& caption, int left, bool number) {
        auto* l = new TLabel(this);
        l->SetName(name);
        l->SetParent(Panel2);
        l->SetCaption(caption);
        l->SetLeft(left);
        l->SetTop(12);
        if (number) {
            l->Font().SetColor(clNavy);
            l->Font().SetStyle(fsBold);
        }
        return l;
    };
    Label1 = label("Label1", "Line Number :", 8, false);
    Label_LineNum = label("Label_LineNum", "0", 80, true);

    SpeedButton1 = new TSpeedButton(this);
    SpeedButton1->SetName("SpeedButton1");
    SpeedButton1->SetParent(Panel2);
    SpeedButton1->SetBounds(140, 8, 21, 21);
    SpeedButton1->SetFlat(true);
    SpeedButton1->SetGlyph(MagnifierGlyph());
    SpeedButton1->SetNumGlyphs(2);
    SpeedButton1->OnClick = [this](TObject* sender) { SpeedButton1Click(sender); };

    Label2 = label("Label2", "Current Line :", 280, false);
    Label_CurrentLine = label("Label_CurrentLine", "0", 352, true);

    Panel1 = new TPanel(this);
    Panel1->SetName("Panel1");
    Panel1->SetParent(this);
    Panel1->SetHeight(41);
    Panel1->SetAlign(alBottom);
    // Tab order runs top panel 0, list box 1, bottom panel 2.
    Panel1->SetTabOrder(2);

    Button1 = new TButton(this);
    Button1->SetName("Button1");
    Button1->SetParent(Panel1);
    Button1->SetCaption("&Close");
    Button1->SetBounds(692, 8, 75, 25);
    // mrOk ends a modal showing of the form without any OnClick handler.
    Button1->SetModalResult(mrOk);

    ListBox_UnitFile = new TListBox(this);
    ListBox_UnitFile->SetName("ListBox_UnitFile");
    ListBox_UnitFile->SetParent(this);
    ListBox_UnitFile->SetAlign(alClient);
    ListBox_UnitFile->SetItemHeight(13);
    ListBox_UnitFile->SetTabOrder(1);
    ListBox_UnitFile->OnClick = [this](TObject* sender) { ListBox_UnitFileClick(sender); };
    EndLoading();
}

void TForm_LineFinder::ListBox_UnitFileClick(TObject*)
{
    // ItemIndex is -1 with no selection, which shows as 0.
    Label_CurrentLine->SetCaption(IntToStr(ListBox_UnitFile->ItemIndex() + 1));
}

void TForm_LineFinder::SpeedButton1Click(TObject*)
{
    // The label's 1-based number becomes a 0-based index; the current-line label is then read back
    // from the list box rather than copied from Label_LineNum.
    ListBox_UnitFile->SetItemIndex(StrToInt(Label_LineNum->Caption()) - 1);
    Label_CurrentLine->SetCaption(IntToStr(ListBox_UnitFile->ItemIndex() + 1));
}
