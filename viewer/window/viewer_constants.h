#ifndef VIEWER_CONSTANTS_H
#define VIEWER_CONSTANTS_H

// Numbers the viewer's parts share: the delays of the search highlights and
// the zoom percentages. Private to libQuirepane.

namespace ViewerConstants {

// Delay of the search highlights after a page change, so that they are
// painted on the page once it is shown.
constexpr int highlightDelayMs = 50;
// The delay when a step lands on the last hit.
constexpr int lastHitHighlightDelayMs = 200;
// The neighbours of a shown page are rendered ahead this long after its
// highlights.
constexpr int prefetchAfterHighlightMs = 10;

// A search that runs longer than this shows its busy sign, with progress
// and a Cancel button: drawn within 0.3 s of the tap, as every answer is.
constexpr int searchBusyDelayMs = 250;

// Zoom of a fresh window and after a fit request, in percent.
constexpr int defaultZoomPercent = 220;
// A zoom step and the range the steps stay in.
constexpr int zoomStepPercent = 20;
constexpr int minimumZoomPercent = 40;
constexpr int maximumZoomPercent = 300;

// Renderings left running past the time limit at most at once; while that
// many run, pages are shown blank.
constexpr int maximumAbandonedRenderings = 2;

} // namespace ViewerConstants

#endif // VIEWER_CONSTANTS_H
