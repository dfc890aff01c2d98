#pragma once

#include <QFont>

namespace qWidget {

// The fonts of the prompts come from the plug-in's font functions (a family per weight,
// the pixel size from the caller). The plug-in hands them over at set-up; until it does,
// the application font at the requested pixel size stands in.
using FontFunction = QFont (*)(int pixelSize);

struct PromptFonts
{
    FontFunction bold = nullptr;
    FontFunction medium = nullptr;
    FontFunction regular = nullptr;
};

void setPromptFonts(const PromptFonts &fonts);
QFont promptBoldFont(int pixelSize);
QFont promptMediumFont(int pixelSize);
QFont promptRegularFont(int pixelSize);

} // namespace qWidget
