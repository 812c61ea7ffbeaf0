#pragma once
// A moment worth a screenshot. When TESSARA_SCREENSHOT_DIR names a folder
// (tools/screenshots.sh sets it), writes name.ready there and waits until the
// script has taken the picture and written name.done; otherwise does nothing.

void ScreenshotPoint(const wchar_t* name);
