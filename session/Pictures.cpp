/*
 * Turns the compiled-in SVG resources into icons and the start-up pixmap. PicturePath registers
 * the resources once, then forms a ":/icons/<name>.svg" path. Render draws a picture into pixmaps
 * at three scales. CommandIcon and SimulatorIcon map command ids to picture names through static
 * tables, giving a null icon for an unlisted id or a picture that fails to load.
 */
#include "session/Pictures.h"

#include "OrvantaVersion.h"
#include "res/Commands.h"

#include <QFont>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

// Outside any namespace, as Q_INIT_RESOURCE requires; it also keeps the
// linker from dropping the resources of a static library.
static void LoadPictureResources() {
    Q_INIT_RESOURCE(icons);
}

namespace {
QString PicturePath(const char* name) {
    // A function-local static runs the registration only on the first call, and the language makes
    // that initialisation thread-safe.
    static const bool loaded = (LoadPictureResources(), true);
    (void)loaded;
    return QStringLiteral(":/icons/%1.svg").arg(QLatin1String(name));
}

// The picture at its own size at 1x, 2x and 3x: pixmaps rather than a
// scalable icon, so that the dark-toolbar derivation, which works on
// pixels, has every size a screen asks for.
QIcon Render(const char* name) {
    QSvgRenderer svg(PicturePath(name));
    // A missing or unreadable file gives a null icon rather than blank pixmaps.
    if (!svg.isValid()) return {};
    QIcon icon;
    for (int scale : {1, 2, 3}) {
        // At scale 2, a 16 x 16 picture becomes a 32 x 32 pixmap, and render fills the painter's
        // whole device.
        QPixmap pixmap(svg.defaultSize() * scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        svg.render(&painter);
        // Ends painting so the pixmap holds the finished drawing when the icon takes it.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QIcon Picture(const QHash<int, const char*>& names, int id) {
    const char* name = names.value(id, nullptr);
    return name ? Render(name) : QIcon();
}
} // namespace

namespace Pictures {
QIcon AppIcon() {
    // A scalable icon straight from the file, not the pixmaps Render makes.
    return QIcon(PicturePath("orvanta"));
}

QIcon CommandIcon(int id) {
    static const QHash<int, const char*> names{
        {ID_FILE_NEW, "file-new"},
        {ID_FILE_OPEN, "file-open"},
        {ID_FILE_SAVE, "file-save"},
        {ID_EDIT_CUT, "edit-cut"},
        {ID_EDIT_COPY, "edit-copy"},
        {ID_EDIT_PASTE, "edit-paste"},
        {ID_FILE_PRINT, "file-print"},
        {ID_BUILD, "build"},
        {ID_DISASSEMBLY, "disassembly"},
        {ID_EDIT_UNDO, "edit-undo"},
        {ID_EDIT_REDO, "edit-redo"},
        {ID_EDIT_FIND, "edit-find"},
        {ID_EDIT_REPEAT, "edit-find-next"},
        {ID_EDIT_FIND_PREVIOUS, "edit-find-previous"},
        {ID_EDIT_REPLACE, "edit-replace"},
        {ID_EDIT_TOGGLE_BOOKMARK, "bookmark-toggle"},
        {ID_EDIT_NEXT_BOOKMARK, "bookmark-next"},
        {ID_EDIT_PREV_BOOKMARK, "bookmark-previous"},
        {ID_EDIT_CLEAR_ALL_BOOKMARKS, "bookmark-clear"},
        {ID_APP_ABOUT, "about"},
        {ID_PREFERENCES_TOOLBAR, "preferences"},
    };
    return Picture(names, id);
}

QIcon SimulatorIcon(int id) {
    static const QHash<int, const char*> names{
        {ID_SIM_RUN, "sim-run"},
        {ID_STEP_INTO, "sim-step-into"},
        {ID_SIM_STEP_OVER, "sim-step-over"},
        {ID_SIM_STEP_OUT, "sim-step-out"},
        {ID_SIM_RUN_TO_CURSOR, "sim-run-to-cursor"},
        {ID_SIM_STOP, "sim-stop"},
        {ID_SIM_CLOSE, "sim-close"},
        {ID_SIM_ANIMATE, "sim-animate"},
        {ID_SIM_REFRESH, "sim-refresh"},
        {ID_SIM_TOGGLE_LED, "sim-led"},
        {ID_SIM_TOGGLE_BREAKPOINT, "sim-breakpoint"},
        {ID_SIM_ENABLE_BREAKPOINT, "sim-breakpoint-enable"},
        {ID_SIM_LOAD_HEX, "sim-load-hex"},
        {ID_SIM_SPEED, "sim-speed"},
    };
    return Picture(names, id);
}

QPixmap SplashPicture() {
    QSvgRenderer svg(PicturePath("splash"));
    // A fixed black canvas, so the SVG is scaled to 486 x 324 whatever its own size.
    QPixmap pixmap(486, 324);
    pixmap.fill(Qt::black);
    QPainter painter(&pixmap);
    svg.render(&painter);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(16);
    painter.setFont(font);
    painter.setPen(QColor(230, 180, 30));
    // The version goes centred in a 180 x 24 box whose top-left is at 300, 200.
    painter.drawText(QRect(300, 200, 180, 24), Qt::AlignCenter,
                     QStringLiteral("Version " ORVANTA_VERSION));
    return pixmap;
}
} // namespace Pictures
