#pragma once

#include "model/display/MapCanvas.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

// One drawing operation with the picture's state when it ran.
struct CanvasCall : CanvasState {
    // "clear", "line", "setPixel", "polygon", "polyPolygon", "rectangle",
    // "ellipse", "printText", "drawPicture" or "refresh".
    std::string op;
    // line: both ends; setPixel: the point; rectangle and ellipse: (left, top)
    // and (right, bottom); polygon and polyPolygon: every vertex; drawPicture:
    // (x, y) and (width, height).
    std::vector<CanvasPoint> points;
    std::vector<long> ringCounts; // polyPolygon
    std::string text;             // printText: the text; drawPicture: the picture's path
    bool lineEnd = false;         // printText
};

// A map picture that draws nothing and remembers every operation, for tests
// of what the model draws. Text measures charWidth pixels per character and
// lineHeight per line. Pictures load only from the paths listed in pictures.
class RecordingCanvas : public MapCanvas {
public:
    struct Picture : CanvasPicture {
        Picture(std::string p, long w, long h) : path(std::move(p)), w_(w), h_(h) {}
        long width() const override { return w_; }
        long height() const override { return h_; }
        std::string path;
        long w_, h_;
    };

    explicit RecordingCanvas(long width = 800, long height = 600) : width_(width), height_(height) {}

    std::vector<CanvasCall> calls;
    std::map<std::string, std::pair<long, long>> pictures; // path -> width, height
    long charWidth = 7;
    long lineHeight = 13;

    std::vector<CanvasCall> callsOf(const std::string& op) const
    {
        std::vector<CanvasCall> found;
        for (const CanvasCall& c : calls)
            if (c.op == op)
                found.push_back(c);
        return found;
    }
    void setSize(long width, long height)
    {
        width_ = width;
        height_ = height;
    }

    long scaleWidth() const override { return width_; }
    long scaleHeight() const override { return height_; }

    void clear() override
    {
        record("clear");
        setCurrentX(0);
        setCurrentY(0);
    }
    void line(long x1, long y1, long x2, long y2) override { record("line").points = {{x1, y1}, {x2, y2}}; }
    void setPixel(long x, long y) override { record("setPixel").points = {{x, y}}; }
    void polygon(std::span<const CanvasPoint> points) override
    {
        record("polygon").points.assign(points.begin(), points.end());
    }
    void polyPolygon(std::span<const CanvasPoint> points, std::span<const long> ringCounts) override
    {
        CanvasCall& c = record("polyPolygon");
        c.points.assign(points.begin(), points.end());
        c.ringCounts.assign(ringCounts.begin(), ringCounts.end());
    }
    void rectangle(long left, long top, long right, long bottom) override
    {
        record("rectangle").points = {{left, top}, {right, bottom}};
    }
    void ellipse(long left, long top, long right, long bottom) override
    {
        record("ellipse").points = {{left, top}, {right, bottom}};
    }
    void printText(const std::string& text, bool lineEnd = true) override
    {
        CanvasCall& c = record("printText");
        c.text = text;
        c.lineEnd = lineEnd;
        if (lineEnd) {
            setCurrentX(0);
            setCurrentY(currentY() + static_cast<float>(lineHeight));
        } else {
            setCurrentX(currentX() + static_cast<float>(textWidth(text)));
        }
    }
    long textWidth(const std::string& text) override { return static_cast<long>(text.size()) * charWidth; }
    long textHeight(const std::string&) override { return lineHeight; }
    CanvasPicturePtr loadPicture(const std::string& path) override
    {
        const auto it = pictures.find(path);
        if (it == pictures.end())
            return nullptr;
        return std::make_shared<Picture>(path, it->second.first, it->second.second);
    }
    void drawPicture(const CanvasPicturePtr& picture, long x, long y, long width, long height) override
    {
        CanvasCall& c = record("drawPicture");
        c.points = {{x, y}, {width, height}};
        if (const auto* p = dynamic_cast<const Picture*>(picture.get()))
            c.text = p->path;
    }
    void refresh() override { record("refresh"); }

private:
    CanvasCall& record(const char* op)
    {
        CanvasCall c;
        static_cast<CanvasState&>(c) = state();
        c.op = op;
        calls.push_back(std::move(c));
        return calls.back();
    }

    long width_;
    long height_;
};

// Installs a canvas as the map picture for the life of the object.
class InstalledCanvas {
public:
    explicit InstalledCanvas(MapCanvas& canvas) { setMapCanvas(&canvas); }
    ~InstalledCanvas() { setMapCanvas(nullptr); }
    InstalledCanvas(const InstalledCanvas&) = delete;
    InstalledCanvas& operator=(const InstalledCanvas&) = delete;
};
