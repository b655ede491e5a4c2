// Draws the About box's animated picture and writes it as a GIF file and as C++ source that
// holds its bytes: 300 by 124 pixels, nine frames, the first shown 0.8 s and the others 0.1 s.

#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {
constexpr int Width = 300;
constexpr int Height = 124;
constexpr int Frames = 9;

// A fixed palette: the 6x6x6 colour cube and 40 greys.
std::vector<QRgb> Palette()
{
    std::vector<QRgb> p;
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b) p.push_back(qRgb(r * 51, g * 51, b * 51));
    for (int i = 0; i < 40; ++i) p.push_back(qRgb(i * 255 / 39, i * 255 / 39, i * 255 / 39));
    return p;
}

unsigned char Nearest(const std::vector<QRgb>& palette, QRgb c)
{
    int best = 0, bestDistance = 1 << 30;
    for (size_t i = 0; i < palette.size(); ++i) {
        int dr = qRed(c) - qRed(palette[i]), dg = qGreen(c) - qGreen(palette[i]), db = qBlue(c) - qBlue(palette[i]);
        int d = dr * dr * 3 + dg * dg * 4 + db * db * 2;
        if (d < bestDistance) bestDistance = d, best = int(i);
    }
    return static_cast<unsigned char>(best);
}

QImage DrawFrame(int frame)
{
    QImage image(Width, Height, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, Height);
    sky.setColorAt(0, QColor(0, 0, 128));
    sky.setColorAt(1, QColor(0, 102, 204));
    p.fillRect(image.rect(), sky);
    // A trace line that grows one step per frame.
    QPainterPath trace;
    trace.moveTo(10, 100);
    for (int i = 0; i <= frame; ++i) trace.lineTo(10 + (i + 1) * 31, i % 2 ? 84 : 108);
    p.setPen(QPen(QColor(255, 255, 0), 3));
    p.drawPath(trace);
    p.setBrush(QColor(255, 255, 255));
    p.setPen(Qt::NoPen);
    QPointF head = trace.currentPosition();
    p.drawEllipse(head, 5, 5);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(40);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(255, 255, 255));
    p.drawText(QRect(0, 8, Width, 56), Qt::AlignCenter, QStringLiteral("Zorvane"));
    return image;
}

class BitWriter {
public:
    explicit BitWriter(std::string& out) : FOut(out) {}
    void Put(int code, int bits)
    {
        FAcc |= unsigned(code) << FCount;
        FCount += bits;
        while (FCount >= 8) {
            Byte(FAcc & 0xFF);
            FAcc >>= 8;
            FCount -= 8;
        }
    }
    void Finish()
    {
        if (FCount > 0) Byte(FAcc & 0xFF);
        if (!FBlock.empty()) Flush();
        FOut += char(0);
    }

private:
    void Byte(unsigned b)
    {
        FBlock += char(b);
        if (FBlock.size() == 255) Flush();
    }
    void Flush()
    {
        FOut += char(FBlock.size());
        FOut += FBlock;
        FBlock.clear();
    }
    std::string& FOut;
    std::string FBlock;
    unsigned FAcc = 0;
    int FCount = 0;
};

void Word(std::string& out, int v)
{
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
}

// Image data with literal codes only, clearing the table before it would need wider codes.
void Encode(std::string& out, const std::vector<unsigned char>& pixels)
{
    out += char(8);
    BitWriter bits(out);
    constexpr int Clear = 256, End = 257;
    int sinceClear = 0;
    bits.Put(Clear, 9);
    for (unsigned char px : pixels) {
        if (sinceClear == 250) {
            bits.Put(Clear, 9);
            sinceClear = 0;
        }
        bits.Put(px, 9);
        ++sinceClear;
    }
    bits.Put(End, 9);
    bits.Finish();
}

std::string MakeGif()
{
    std::vector<QRgb> palette = Palette();
    std::string out = "GIF89a";
    Word(out, Width);
    Word(out, Height);
    out += char(0xF7);   // global colour table of 256 entries
    out += char(0);
    out += char(0);
    for (size_t i = 0; i < 256; ++i) {
        QRgb c = i < palette.size() ? palette[i] : qRgb(0, 0, 0);
        out += char(qRed(c));
        out += char(qGreen(c));
        out += char(qBlue(c));
    }
    // Loop for ever.
    out += "\x21\xFF\x0BNETSCAPE2.0\x03\x01";
    Word(out, 0);
    out += char(0);
    for (int f = 0; f < Frames; ++f) {
        QImage image = DrawFrame(f);
        out += "\x21\xF9\x04";
        out += char(0x04);          // keep the frame in place
        Word(out, f == 0 ? 80 : 10); // hundredths of a second
        out += char(0);
        out += char(0);
        out += char(0x2C);
        Word(out, 0);
        Word(out, 0);
        Word(out, Width);
        Word(out, Height);
        out += char(0);
        std::vector<unsigned char> pixels;
        pixels.reserve(size_t(Width * Height));
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x) pixels.push_back(Nearest(palette, image.pixel(x, y)));
        Encode(out, pixels);
    }
    out += char(0x3B);
    return out;
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s picture.gif picture.cpp\n", argv[0]);
        return 2;
    }
    QGuiApplication app(argc, argv);
    std::string gif = MakeGif();
    std::ofstream(argv[1], std::ios::binary) << gif;
    std::ofstream cpp(argv[2]);
    cpp << "// Written by MakeAboutPicture; do not edit.\n#include \"AboutPicture.h\"\n\n"
           "namespace {\nconst unsigned char Data[] = {";
    for (size_t i = 0; i < gif.size(); ++i) cpp << (i % 24 ? "" : "\n") << int(static_cast<unsigned char>(gif[i])) << ',';
    cpp << "\n};\n}  // namespace\n\nQByteArray AboutPictureGif()\n{\n"
           "    return QByteArray::fromRawData(reinterpret_cast<const char*>(Data), sizeof(Data));\n}\n";
    return cpp.good() ? 0 : 1;
}
