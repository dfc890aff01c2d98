/*
 * Prompt fonts are made by whichever functions were handed over last, with a fallback for each
 * weight that has none.
 */
#include "qwidget/prompt-fonts.h"

#include <QApplication>

namespace qWidget {

namespace {

PromptFonts fontFunctions;

QFont fontOf(FontFunction function, int pixelSize, QFont::Weight weight)
{
    // The function settles the weight itself; the argument counts for the fallback alone.
    if (function)
        return function(pixelSize);
    QFont font = QApplication::font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

} // namespace

void setPromptFonts(const PromptFonts &fonts)
{
    // Fonts already given to widgets do not change.
    fontFunctions = fonts;
}

QFont promptBoldFont(int pixelSize) { return fontOf(fontFunctions.bold, pixelSize, QFont::Bold); }
QFont promptMediumFont(int pixelSize) { return fontOf(fontFunctions.medium, pixelSize, QFont::Medium); }
QFont promptRegularFont(int pixelSize) { return fontOf(fontFunctions.regular, pixelSize, QFont::Normal); }

} // namespace qWidget
