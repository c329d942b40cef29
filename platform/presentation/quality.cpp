/*
 * Holds the process's graphics settings in one state object and passes resolution changes on to
 * Screen. Setters store their value, some after clamping it; changing the level leaves the other
 * stored settings alone, while the draw distance is looked up from the level at each call. Display
 * keeps no size of its own, only the list of supported resolutions.
 */
#include "platform/presentation/quality.h"

#include <algorithm>
#include <stdexcept>

#include "platform/input/input.h"

namespace {
// These initialisers are both the start values and what ResetForTests restores, so a new setting
// needs its default here.
struct QualityState {
    // An index into names(): 2 is "High".
    int level = 2;
    ShadowQuality shadows = ShadowQuality::All;
    ShadowResolution shadowResolution = ShadowResolution::Medium;
    int mipmapLimit = 0;
    float dpiFactor = 1.0f;
    int vSync = 0;
    float resolutionScale = 1.0f;
};
QualityState& Q() {
    static QualityState q;
    return q;
}
std::vector<Resolution>& Resolutions() {
    static std::vector<Resolution> r;
    return r;
}
}  // namespace

const std::vector<std::string>& QualitySettings::names() {
    static const std::vector<std::string> n = {"Low", "Medium", "High", "Ultra"};
    return n;
}
int QualitySettings::GetQualityLevel() { return Q().level; }
void QualitySettings::SetQualityLevel(int level) {
    // Follows the length of the list: -1 becomes 0 and 9 becomes 3. The cast keeps the subtraction
    // signed and gives std::clamp the single type it needs.
    Q().level = std::clamp(level, 0, static_cast<int>(names().size()) - 1);
}
ShadowQuality QualitySettings::shadows() { return Q().shadows; }
void QualitySettings::SetShadows(ShadowQuality s) { Q().shadows = s; }
ShadowResolution QualitySettings::shadowResolution() { return Q().shadowResolution; }
void QualitySettings::SetShadowResolution(ShadowResolution r) { Q().shadowResolution = r; }
int QualitySettings::globalTextureMipmapLimit() { return Q().mipmapLimit; }
void QualitySettings::SetGlobalTextureMipmapLimit(int limit) { Q().mipmapLimit = std::clamp(limit, 0, 3); }
float QualitySettings::resolutionScalingFixedDPIFactor() { return Q().dpiFactor; }
void QualitySettings::SetResolutionScalingFixedDPIFactor(float f) { Q().dpiFactor = f; }
float QualitySettings::drawDistance() {
    // One distance per entry of names(), in the same order; a new level needs a new entry here and
    // a higher bound in the clamp below.
    static const float distances[] = {60.0f, 100.0f, 150.0f, 250.0f};
    return distances[std::clamp(Q().level, 0, 3)];
}
float QualitySettings::resolutionScale() { return Q().resolutionScale; }
// A scale of 2 becomes 1, so the picture is never drawn larger than the window.
void QualitySettings::SetResolutionScale(float s) { Q().resolutionScale = std::clamp(s, 0.25f, 1.0f); }
int QualitySettings::vSyncCount() { return Q().vSync; }
void QualitySettings::SetVSyncCount(int n) { Q().vSync = n; }
void QualitySettings::ResetForTests() { Q() = QualityState{}; }

void Display::SetResolution(int width, int height, bool fullScreen) {
    // Nothing is checked here: the exception for a size that is not positive comes from this call,
    // and as it runs first, the full-screen flag is then left unchanged.
    Screen::SetSize(width, height);
    Screen::SetFullScreen(fullScreen);
}
Resolution Display::currentResolution() { return {Screen::width(), Screen::height()}; }
const std::vector<Resolution>& Display::resolutions() { return Resolutions(); }
void Display::SetResolutions(std::vector<Resolution> list) { Resolutions() = std::move(list); }
// Clears the list only; the current size belongs to Screen and has its own reset.
void Display::ResetForTests() { Resolutions().clear(); }
