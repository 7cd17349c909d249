#pragma once

// The desktop's text size for one test: the test may make it larger, and the desktop's own font is back when
// the test ends, whatever way it ends.

#include <QFont>
#include <QGuiApplication>

namespace talvo::test {

class DesktopText {
public:
    DesktopText() = default;
    DesktopText(const DesktopText&) = delete;
    DesktopText& operator=(const DesktopText&) = delete;
    ~DesktopText() { QGuiApplication::setFont(m_font); }

    void setPoints(double points) const {
        QFont larger = m_font;
        larger.setPointSizeF(points);
        QGuiApplication::setFont(larger);
    }

private:
    const QFont m_font = QGuiApplication::font();
};

} // namespace talvo::test
