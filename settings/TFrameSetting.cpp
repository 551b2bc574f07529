#include "settings/TFrameSetting.h"

#include "settings/ExchangeCommands.h"

#include "exchange/Commands.h"

#include "platform/Codec.h"
#include "platform/Guard.h"
#include "screens/RegionPickers.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

namespace {

constexpr int kFontPixels = 19;
constexpr int kTitlePixels = 21;
constexpr int kSmallPixels = 14;
constexpr int kPanelWidth = 722;
constexpr int kPanelHeight = 473;
constexpr int kPickerWidth = 222;
constexpr int kPickerHeight = 29;

QFont sized(QFont font, int pixels, bool bold = false)
{
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// Names the control and puts it at x, y of the panel; without a size it takes the size its contents need.
template <typename W> W *place(W *widget, const char *name, int x, int y, int width = -1, int height = -1)
{
    widget->setObjectName(QString::fromLatin1(name));
    if (width < 0) {
        widget->adjustSize();
        widget->move(x, y);
    } else {
        widget->setGeometry(x, y, width, height);
    }
    return widget;
}

} // namespace

TFrameSetting::TFrameSetting(AppShared &shared, QWidget *parent) : TFrame(shared, parent)
{
    setFont(sized(QFont(QStringLiteral("宋体")), kFontPixels));
    auto *outer = new QGridLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *panelEntry = new QWidget(this);
    panelEntry->setObjectName(QStringLiteral("PanelEntry"));
    outer->addWidget(panelEntry, 0, 0);
    auto *entryLayout = new QGridLayout(panelEntry);
    auto *panel = new QFrame(panelEntry);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setFixedSize(kPanelWidth, kPanelHeight);
    entryLayout->addWidget(panel, 0, 0, Qt::AlignCenter);
    buildPanel(panel);

    m_regions = std::make_unique<RegionPickers>(m_shared, m_cbSheng, m_cbShi, m_cbXian);
    m_saveHandler = [this] { BtnSaveClick(); };
    connect(m_btnSave, &QPushButton::clicked, this, guarded([this](bool) { m_saveHandler(); }));
}

TFrameSetting::~TFrameSetting() = default;

void TFrameSetting::buildPanel(QWidget *panel)
{
    auto *title = new QLabel(QStringLiteral("宗教信息采集设置"), panel);
    title->setFont(sized(font(), kTitlePixels, true));
    title->setAlignment(Qt::AlignCenter);
    place(title, "LabelframeTitle", 0, 24, kPanelWidth, 36);

    // Each level's button sits at the right end of the picker row that the level adds; the national office's,
    // with its caption on the left, above the rows.
    auto *levels = new QButtonGroup(this);
    levels->setObjectName(QStringLiteral("GroupUtype"));
    // The buttons without a caption name their level in a tooltip and to screen readers.
    auto radio = [&](const char *name, const QString &caption, const QString &level, int x, int y) {
        auto *button = new QRadioButton(caption, panel);
        if (!level.isEmpty()) {
            button->setToolTip(level);
            button->setAccessibleName(level);
        }
        levels->addButton(button);
        connect(button, &QRadioButton::toggled, this, guarded([this](bool checked) {
                    if (checked)
                        switchUtype();
                }));
        return place(button, name, x, y);
    };
    auto picker = [&](const char *name, int x, int y) {
        auto *combo = new QComboBox(panel);
        combo->setMaxVisibleItems(20);
        return place(combo, name, x, y, kPickerWidth, kPickerHeight);
    };
    auto label = [&](const char *name, const QString &caption, int x, int y) {
        return place(new QLabel(caption, panel), name, x, y);
    };

    m_radioQuanguo = radio("RadioUtypeQuanguo", QStringLiteral("全国性宗教团体"), QString(), 406, 81);
    m_radioQuanguo->setLayoutDirection(Qt::RightToLeft);
    label("labSheng", QStringLiteral("省（自治区、直辖市）"), 114, 114);
    m_cbSheng = picker("cbSheng", 323, 111);
    m_radioSheng = radio("RadioUtypeSheng", QString(), QStringLiteral("省级"), 563, 118);
    label("LabShi", QStringLiteral("市（地、州、盟、师）"), 114, 151);
    m_cbShi = picker("cbShi", 323, 144);
    m_radioShi = radio("RadioUtypeShi", QString(), QStringLiteral("市级"), 563, 149);
    label("LabXian", QStringLiteral("县（市、区、旗、团）"), 114, 190);
    m_cbXian = picker("cbXian", 323, 177);
    m_radioXian = radio("RadioUtypeXian", QString(), QStringLiteral("县级"), 563, 182);
    // The national office's button lines up with the three below it.
    m_radioQuanguo->resize(qMax(m_radioQuanguo->width(), m_radioSheng->geometry().right() + 1 - m_radioQuanguo->x()),
                           m_radioQuanguo->height());

    m_btnSave = place(new QPushButton(QStringLiteral("确认设置"), panel), "BtnSave", 269, 234, 113, 33);

    // ID and Name pass through the screen unseen, so that they keep what files/config.ini holds.
    label("LabID", QStringLiteral("用户ID"), 0, 0)->hide();
    m_editClientID = place(new QLineEdit(panel), "EditClientID", 0, 0);
    m_editClientID->hide();
    label("LabClientName", QStringLiteral("用户名称"), 0, 0)->hide();
    m_editClientName = place(new QLineEdit(panel), "EditClientName", 0, 0);
    m_editClientName->hide();

    // The exchange controls.
    m_btnImport = place(new QPushButton(QStringLiteral("导入数据"), panel), "BtnImport", 181, 309, 114, 33);
    place(new QPushButton(QStringLiteral("导出数据"), panel), "BtnExport", 351, 309, 114, 33);
    auto *clear = new QPushButton(QStringLiteral("清空数据（慎用）"), panel);
    clear->setFont(sized(font(), kSmallPixels));
    place(clear, "Button1", 512, 309, 128, 33);
    // Shown while an import or export runs: stops it before its next row.
    place(new QPushButton(QStringLiteral("取消"), panel), "BtnCancel", 650, 309, 60, 33)->hide();
    auto *progressLabel = new QLabel(QStringLiteral("导入导出进度"), panel);
    progressLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    place(progressLabel, "StaticTextP", 19, 391, 149 - 19 - 8, progressLabel->sizeHint().height());
    auto *bar = new QProgressBar(panel);
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
    place(bar, "ProgressBar1", 149, 384, 426, 33);
    auto *figure = new QLabel(QStringLiteral("0%"), panel);
    figure->setFont(sized(font(), kSmallPixels));
    // As wide as the panel leaves: the figure grows to "100%[384000/384000]" while a table is read.
    place(figure, "StaticText", 581, 392, kPanelWidth - 581 - 4, figure->sizeHint().height());
    auto *elapsed = new QLabel(QStringLiteral("耗时：  0秒"), panel);
    elapsed->setFont(sized(font(), kSmallPixels));
    place(elapsed, "StaticText1", 581, 423)->hide();
    // Rows per second of the running command and the time its current table still needs.
    auto *rate = new QLabel(panel);
    rate->setFont(sized(font(), kSmallPixels));
    place(rate, "StaticTextRate", 149, 423, 426, rate->sizeHint().height());

    // The import, export and clearing commands work on the controls placed above.
    new ExchangeCommands(this, m_shared);
}

QWidget *TFrameSetting::firstControl()
{
    return m_btnSave;
}

void TFrameSetting::FrameEnter()
{
    // The province list, Settings re-read and its region shown; the level decides the enabled pickers below.
    m_regions->FillRegionPickers(false);
    const TRSettings &settings = *m_shared.Settings;
    const QString level = settings.level();
    QRadioButton *selected = m_radioXian;
    if (level == QLatin1String("quanguo"))
        selected = m_radioQuanguo;
    else if (level == QLatin1String("sheng"))
        selected = m_radioSheng;
    else if (level == QLatin1String("shi"))
        selected = m_radioShi;
    // Runs switchUtype only when the selection changes.
    selected->setChecked(true);
    m_btnImport->setEnabled(exchange::importAllowed(settings));
    m_editClientID->setText(settings.ID);
    m_editClientName->setText(settings.Name);
}

void TFrameSetting::switchUtype()
{
    if (!m_radioQuanguo->isChecked() && !m_radioSheng->isChecked() && !m_radioShi->isChecked() &&
        !m_radioXian->isChecked()) {
        const QSignalBlocker block(m_radioXian);
        m_radioXian->setChecked(true);
    }
    struct Level
    {
        QRadioButton *radio;
        const char *word;
        int pickers; // how many of province, city, county make up the home region
    };
    const Level levels[] = {
        {m_radioQuanguo, "quanguo", 0}, {m_radioSheng, "sheng", 1}, {m_radioShi, "shi", 2}, {m_radioXian, "xian", 3}};
    TRSettings &settings = *m_shared.Settings;
    QComboBox *const pickers[] = {m_cbSheng, m_cbShi, m_cbXian};
    const QString home[] = {settings.sheng, settings.shi, settings.xian};
    for (const Level &l : levels) {
        if (!l.radio->isChecked())
            continue;
        for (int i = 0; i < 3; ++i) {
            const bool inRegion = i < l.pickers;
            pickers[i]->setEnabled(inRegion);
            // An emptied picker keeps its list; a filled one keeps a text it already shows.
            if (!inRegion)
                setPickerText(pickers[i], QString());
            else if (pickers[i]->currentText().isEmpty())
                setPickerText(pickers[i], home[i]);
        }
        settings.usertype = QString::fromLatin1(l.word);
        m_btnImport->setEnabled(exchange::importAllowed(settings));
        return;
    }
}

void TFrameSetting::BtnSaveClick()
{
    TRSettings &settings = *m_shared.Settings;
    settings.ID = codec::cutToBytes(m_editClientID->text(), TRSettings::IDBytes);
    settings.Name = codec::cutToBytes(m_editClientName->text(), TRSettings::NameBytes);
    settings.sheng = codec::cutToBytes(m_cbSheng->currentText(), TRSettings::RegionBytes);
    settings.shi = codec::cutToBytes(m_cbShi->currentText(), TRSettings::RegionBytes);
    settings.xian = codec::cutToBytes(m_cbXian->currentText(), TRSettings::RegionBytes);
    settings.SaveSettings(*m_shared.PubDB);
}
