// Placeholder until the images are drawn.
#include "images.h"
Pixmap treeCurrentIcon, treePlayedIcon;
ImageSize treeCurrentIconSize, treePlayedIconSize;
Pixmap aboutLogo;
ImageSize aboutLogoSize;
Pixmap playIcon, pauseIcon, stopIcon, startIcon, balanceCenterIcon, prevIcon, nextIcon;
Pixmap bigDigits[10], bigColon, mediumDigits[10], mediumColon, smallDigits[10];
ImageSize bigDigitsSize, bigColonSize, mediumDigitsSize, mediumColonSize, smallDigitsSize;
Pixmap khzLabel, kbpsLabel, stereoLabel, monoLabel;
ImageSize khzLabelSize, kbpsLabelSize, stereoLabelSize, monoLabelSize;
Pixmap stateIcons[4];
ImageSize stateIconsSize;
GC sharedGC;
XFontStruct* fixedFont;
int lineHeight = 17;
void InitGraphics() {}
void CreatePixmaps() {}
void InitGC() {}
