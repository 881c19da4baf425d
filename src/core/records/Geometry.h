#pragma once
// Points, sizes and rectangles. Unless a name says otherwise they are in top-left global
// coordinates: origin at the top-left of the primary display, y downwards.

namespace nuvrel {

struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double minX() const { return x; }
    double minY() const { return y; }
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    double midX() const { return x + width / 2; }
    double midY() const { return y + height / 2; }
    Point origin() const { return {x, y}; }
    Size size() const { return {width, height}; }
    Point center() const { return {midX(), midY()}; }
    bool isZero() const { return x == 0 && y == 0 && width == 0 && height == 0; }
    // Edges included, as the matching rules read "inside".
    bool contains(Point p) const { return p.x >= x && p.x <= maxX() && p.y >= y && p.y <= maxY(); }
    bool operator==(const Rect&) const = default;
};

}  // namespace nuvrel
