#pragma once
// The program asks for "宋体" (SimSun); on Linux that name stands for an installed Song/Ming or serif CJK face.
// Qt's own dialog texts come in Chinese when its translations are installed.
class QApplication;

namespace appearance {
void setUp(QApplication &app);
} // namespace appearance
