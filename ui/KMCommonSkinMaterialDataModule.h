#pragma once

#include "core/LocalDatabase.h"

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QList>
#include <QMargins>
#include <QObject>
#include <QPixmap>
#include <QString>

#include <functional>
#include <optional>

namespace kovamind {

// A list of pictures reached by index, like the image lists of the skin.
class TImageList final {
public:
    void Add(const QPixmap &picture)
    {
        AddLater([picture] { return picture; });
    }
    // Adds a picture that `draw` makes when the picture is first asked for: a start draws only the
    // pictures its windows show.
    void AddLater(std::function<QPixmap()> draw)
    {
        FDraw.append(std::move(draw));
        FPictures.append(QPixmap());
        FIcons.append(QIcon());
    }
    // Puts a picture at `index`, filling the indexes before it with empty pictures.
    void Put(int index, const QPixmap &picture)
    {
        while (FPictures.size() <= index)
            Add(QPixmap());
        FDraw[index] = [picture] { return picture; };
    }
    int Count() const { return static_cast<int>(FPictures.size()); }
    // An empty picture for an index outside the list. UI thread only.
    QPixmap Picture(int index) const;
    // The picture as an icon, shared by every control that shows it. UI thread only.
    QIcon Icon(int index) const;

private:
    // Draws the picture at `index` and its icon when that has not happened yet.
    void Ready(int index) const;
    mutable QList<std::function<QPixmap()>> FDraw; // empty once drawn
    mutable QList<QPixmap> FPictures;
    mutable QList<QIcon> FIcons;
};

// The speech-bubble skin: where the caption sits and how the bubble picture is stretched in nine
// parts. SourceMargins are in the picture's pixels; DestMargins are the drawn sizes, a zero side
// meaning "half the source side" (the pictures are drawn at twice their shown size).
struct TBubbleMaterial final {
    QMargins CaptionInner;
    int CaptionFontPixelSize = 14;
    bool WordWrap = true;
    QMargins SourceMargins;
    QMargins DestMargins;
    // The nine-part picture, drawn by `DrawPicture` when a bubble is first painted (a start with
    // no kept conversation shows none).
    std::function<QPixmap()> DrawPicture;
    const QPixmap &Picture() const;
    QMargins DrawMargins() const;

private:
    mutable std::optional<QPixmap> FPicture;
};

// A label skin: font, colours and word wrap, with the style sheet that applies them.
struct TLabelMaterial final {
    QFont Font;
    QColor TextColor;
    QColor HoverColor; // invalid: no change on mouse-over
    bool WordWrap = true;
    QString StyleSheet() const;
};

// A button skin given as a style sheet.
struct TButtonMaterial final {
    QString StyleSheet;
};

// A picture clipped round: corner radii and the inset of the clip.
struct TRoundImageMaterial final {
    int CornerX = 6;
    int CornerY = 6;
    int ClipInset = 3;
    // `picture` scaled to `size` and clipped to a circle inside the inset.
    QPixmap RoundPicture(const QPixmap &picture, const QSize &size) const;
};

// The program's one place for skin materials and image lists, created once at start-up.
class TKMCommonSkinMaterialDataModule final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TKMCommonSkinMaterialDataModule)
public:
    explicit TKMCommonSkinMaterialDataModule(QObject *parent = nullptr);

    // Theme colour of the skin (opaque RGB 1, 153, 255).
    QColor ThemeColor;
    QString FontFamily;

    // chat bubbles
    TBubbleMaterial bdmTalkMsg_Content_MyTextMsg;
    TBubbleMaterial bdmTalkMsg_Content_YourTextMsg;
    TLabelMaterial ldmTalkMsg_Content_Default;
    TLabelMaterial lblHyperLinkMaterial;
    TButtonMaterial btnGrayBorderButtonMaterial;
    TRoundImageMaterial imgRoundHeadMaterial;

    // image lists
    TImageList imgKovamindIconList; // 0 assistant head, 1 the user's own head, 2 skill, 3 bill, 4 knowledge
    TImageList imgSystemIcon;       // 0 copy, 1 like, 2 dislike, 3 skill library, 4 bill, 5 designer,
                              // 11-15 bill entry statuses (待辨識, 待校驗, 待生單, 已完成, 有問題)
    TImageList imglistDownloadState; // 0 picture missing, 1 downloading, 2 downloaded
    TImageList imglistWaiting;       // spinner pictures, in turning order

    // colours shared by the windows
    QColor PageBackColor;  // conversation page
    QColor LightGrayColor; // separators and borders
    QColor TextColor;      // body text
    QColor SilverColor;    // secondary text and dividers

    // The local database: its one connection and statement object, opened when the module is
    // created (a missing or damaged file is reported by CheckDBConnection to the window that needs it).
    TLocalDatabase &LocalDatabase() { return FLocalDatabase; }
    bool CheckDBConnection(QString &xMessage) { return FLocalDatabase.CheckDBConnection(xMessage); }

    // A font of the skin's family at a pixel size.
    QFont Font(int pixelSize, bool bold = false) const;
    // Style sheet of the buttons of the in-window message box.
    QString MessageBoxButtonStyleSheet() const;

private:
    void LoadPictures();
    TLocalDatabase FLocalDatabase;
};

// Starts drawing the skin's pictures on a worker, for the start-up to take them ready-made instead
// of drawing them on the UI thread, after finding the fonts for the window's Chinese text there.
// Once per process; the pictures are drawn alike without it.
// Needs the application object; WaitForSkinPicturesAhead, before it goes, waits for the worker.
void DrawSkinPicturesAhead();
void WaitForSkinPicturesAhead();

// The family of the skin's fonts: a Traditional Chinese face, with Latin letters of its own.
QString SkinFontFamily();
// Makes the skin's family the application's font, at the platform's size, for every widget that
// sets no font of its own. Its Chinese text is then drawn with Traditional Chinese glyph forms in
// any locale (found as a fallback, it took the fallback's forms: a Simplified or Japanese comma),
// and the text is shaped without looking for a fallback font on each first use. Before any
// widget is made.
void UseSkinFontForApplication();

// The program's data module; created on first use when start-up has not created it.
TKMCommonSkinMaterialDataModule &KMCommonSkinMaterialDataModule();

} // namespace kovamind
