#pragma once
// While it lives, Qt believes a screen reader listens, and so sends accessibility
// events: the offscreen platform has no bus, and without this Qt sends none at all.
// Only the platform's own interface can say so, behind Qt's private header.
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

namespace support {

class AccessibilityOn {
public:
    AccessibilityOn() : platform_(QGuiApplicationPrivate::platformIntegration()->accessibility())
    {
        if (platform_)
            platform_->setActive(true);
    }
    ~AccessibilityOn()
    {
        if (platform_)
            platform_->setActive(false);
    }
    AccessibilityOn(const AccessibilityOn&) = delete;
    AccessibilityOn& operator=(const AccessibilityOn&) = delete;

    // False where the platform has no accessibility at all.
    bool available() const { return platform_ != nullptr; }

private:
    QPlatformAccessibility* platform_;
};

} // namespace support
