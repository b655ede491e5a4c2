#pragma once
// Animated-picture control: plays a GIF's frames with their own delays while Animate is on.

#include "Controls.h"

#include <QByteArray>
#include <memory>
#include <vector>

class QMovie;
class QBuffer;

class TRxGIFAnimator : public TGraphicControl {
public:
    explicit TRxGIFAnimator(TComponent* AOwner);
    ~TRxGIFAnimator() override;
    AnsiString ClassName() const override { return "TRxGIFAnimator"; }
    // The GIF file's bytes; raises EInvalidOperation when they are no readable GIF.
    void SetGIF(const QByteArray& data);
    void LoadFromFile(const AnsiString& fileName);
    bool Animate() const { return FAnimate; }
    void SetAnimate(bool on);
    bool Stretch() const { return FStretch; }
    void SetStretch(bool on) { FStretch = on; Invalidate(); }
    int FrameCount() const;
    int FrameIndex() const;
    // Delay of the frame shown now, in milliseconds.
    int FrameDelay() const;
    // Moves to the next frame as the timer would.
    void NextFrame();

protected:
    void Paint() override;

private:
    QByteArray FData;
    std::vector<int> FDelays;
    std::unique_ptr<QBuffer> FBuffer;
    std::unique_ptr<QMovie> FMovie;
    bool FAnimate = false;
    bool FStretch = false;
};
