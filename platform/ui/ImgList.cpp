/*
 * Keeps images of one size as premultiplied ARGB copies, either scaled from a given image or
 * painted through a Qt canvas, and draws them by index onto canvases that have a Qt painter.
 */
#include "ImgList.h"

#include <QPainter>

void TImageList::SetSize(int width, int height)
{
    FWidth = width;
    FHeight = height;
    FImages.clear();
}

int TImageList::Add(const QImage& image)
{
    // Images of another size are stretched to the list's size, aspect ratio ignored.
    QImage fitted = image.size() == QSize(FWidth, FHeight)
                        ? image
                        : image.scaled(FWidth, FHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    FImages.push_back(fitted.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    return Count() - 1;
}

int TImageList::AddDrawn(const std::function<void(TCanvas& canvas)>& paint)
{
    QImage image(FWidth, FHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        TQtCanvas canvas(painter);
        paint(canvas);
    }
    FImages.push_back(image);
    return Count() - 1;
}

const QImage& TImageList::Image(int index) const
{
    if (index < 0 || index >= Count()) RaiseListIndexError(index);
    return FImages[size_t(index)];
}

void TImageList::Draw(TCanvas& canvas, int x, int y, int index) const
{
    if (index < 0 || index >= Count()) return;
    // A canvas without a painter, such as a recording canvas, draws nothing.
    if (QPainter* p = canvas.Painter()) p->drawImage(x, y, FImages[size_t(index)]);
}
