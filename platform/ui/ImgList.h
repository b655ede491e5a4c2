#pragma once
// Image lists: pictures of one size, drawn onto a canvas by index.

#include "Graphics.h"

#include <QImage>
#include <functional>
#include <vector>

class TImageList : public TComponent {
public:
    explicit TImageList(TComponent* AOwner) : TComponent(AOwner) {}
    AnsiString ClassName() const override { return "TImageList"; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    // Changing the size empties the list.
    void SetSize(int width, int height);
    int Count() const { return int(FImages.size()); }
    // Adds a picture (scaled to the list's size); returns its index.
    int Add(const QImage& image);
    // Adds a picture that the function paints on a transparent image of the list's size.
    int AddDrawn(const std::function<void(TCanvas& canvas)>& paint);
    const QImage& Image(int index) const;
    void Clear() { FImages.clear(); }
    // Draws the picture with its top left at (x, y); an index out of range draws nothing.
    void Draw(TCanvas& canvas, int x, int y, int index) const;

private:
    int FWidth = 16;
    int FHeight = 16;
    std::vector<QImage> FImages;
};
