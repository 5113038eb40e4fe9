#pragma once
// What a wheel turn or a trackpad gesture asks of a zoomable picture view. The canvas and the
// mask painter read their input through these, so both views answer a device the same way.
#include <QNativeGestureEvent>
#include <QWheelEvent>

namespace ScrollInput {

enum class Wheel { Nothing, Pan, ZoomIn, ZoomOut };

// A trackpad scroll (a gesture phase) pans unless Alt is held; any other precise scroll without
// Alt is ignored; a wheel notch (or Alt with a trackpad) zooms by the sign of its turn. Views
// where a plain notch must not zoom ask for a held modifier.
inline Wheel wheelIntent(const QWheelEvent& e, bool zoomNeedsModifier)
{
    const bool alt = e.modifiers() & Qt::AltModifier;
    if (e.phase() != Qt::NoScrollPhase && !alt) return Wheel::Pan;
    if (!e.pixelDelta().isNull() && !alt) return Wheel::Nothing;
    if (zoomNeedsModifier && e.modifiers() == Qt::NoModifier) return Wheel::Nothing;
    const int dy = e.angleDelta().y() != 0 ? e.angleDelta().y() : e.pixelDelta().y();
    if (dy > 0) return Wheel::ZoomIn;
    if (dy < 0) return Wheel::ZoomOut;
    return Wheel::Nothing;
}

// +1 to zoom in, −1 to zoom out, 0 for a pinch too small to count (under 0.01).
inline int pinchDirection(const QNativeGestureEvent& e)
{
    if (e.gestureType() != Qt::ZoomNativeGesture) return 0;
    const float m = float(e.value());
    if (std::abs(m) < 0.01f) return 0;
    return m > 0 ? 1 : -1;
}

} // namespace ScrollInput
