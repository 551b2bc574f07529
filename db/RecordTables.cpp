/*
 * Builds the definitions of the record tables in memory. Each builder sets mayStayEmpty, then
 * calls setPanel, which derives the required controls from it, and last puts the columns together
 * from head, the table's own and withTail. tables::all() runs the builders once, on first use, and
 * byName searches that list. Column order is data: createStatements creates the columns in it and
 * keyPosition counts along it. Panel slots are spelled by hand and have to equal what
 * ColumnDef::controlName makes of the columns. A renamed column must therefore follow in its
 * panel, its key and duplicate lists and the lists of db/Search.cpp.
 */
#include "db/RecordTables.h"

#include "platform/AppError.h"

namespace {

using K = ControlKind;

// The captions differ by table: zjyx leaves 师 out of the city caption, and zjcs and zjry add 团 to
// the county one. kProvince, kCity and kCounty are also choices of the leibie box in zjtt, so
// rewording them changes that list too. They are constructed during static initialisation, so
// tables::all() must not be called first from another file's static initialiser, where they may
// not exist yet.
const QString kProvince = QStringLiteral("省（自治区、直辖市）");
const QString kCity = QStringLiteral("市（地、州、盟、师）");
const QString kCityNoShi = QStringLiteral("市（地、州、盟）");
const QString kCounty = QStringLiteral("县（市、区、旗）");
const QString kCountyTuan = QStringLiteral("县（市、区、旗、团）");

// The defaults give a column without a typing limit and without fixed choices. A Chinese character
// takes two bytes of the limit, so the 150 of mingcheng holds 75 of them.
ColumnDef col(const char *name, const QString &caption, K kind, int limit = -1, const QStringList &choices = {})
{
    return ColumnDef{QString::fromLatin1(name), caption, kind, limit, choices};
}

// jiaobie, paibie, sheng, shi, xian: the first five columns of every table.
std::vector<ColumnDef> head(int religionLimit, bool sectVisible, const QString &city, const QString &county)
{
    // A sect column that is not visible loses only its caption. It stays a Combo, so controlName
    // still yields cbPaibie and the column keeps its place in the row. It carries no fixed choices
    // because they depend on the religion, see sectsOf.
    return {col("jiaobie", QStringLiteral("教别"), K::Combo, religionLimit, tables::religions()),
            col("paibie", sectVisible ? QStringLiteral("派别") : QString(), K::Combo),
            col("sheng", kProvince, K::Combo),
            col("shi", city, K::Combo),
            col("xian", county, K::Combo)};
}

// Rows count from 0. Each place holds one control, so a new one needs a free half: in zjtt, row 2
// has cbXian on the left and EditYzbm on the right.
EntrySlot at(const char *control, int row, int half)
{
    return EntrySlot{QString::fromLatin1(control), row, half, false};
}
// The half stays 0 because the control begins at the left; no other slot may share its row.
EntrySlot wide(const char *control, int row)
{
    return EntrySlot{QString::fromLatin1(control), row, 0, true};
}
// The control is listed although it has no place. setPanel does not look at the row, so a hidden
// control must also be in mayStayEmpty, or the field test would ask for something the operator
// cannot see.
EntrySlot hidden(const char *control)
{
    return EntrySlot{QString::fromLatin1(control), -1, 0, false};
}

// The field test checks every control of the panel that may not stay empty, date pickers excepted.
void setPanel(TableDef &t, std::vector<EntrySlot> panel)
{
    t.panel = std::move(panel);
    t.requiredOrder.clear();
    // mayStayEmpty has to be filled before this runs; filled later, its controls would land in
    // requiredOrder. Names are compared with regard to case. Of the 18 slots of zjtt, DpDjsj drops
    // out by its prefix and cbPaibie by its exemption, which leaves 16. They keep the panel's
    // order, so cbXian comes first there although cbJiaobie is at the top of the grid.
    for (const EntrySlot &slot : t.panel)
        if (!slot.control.startsWith(QLatin1String("Dp")) && !t.mayStayEmpty.contains(slot.control))
            t.requiredOrder << slot.control;
}

// Closes the column list, so it is applied after the last push_back. Without a kind the two
// columns get no control and no panel slot, yet isDate() still knows record_date by its name, and
// the schema gives it the date check.
std::vector<ColumnDef> withTail(std::vector<ColumnDef> columns)
{
    columns.push_back(col("uqid", QString(), K::None));
    columns.push_back(col("record_date", QString(), K::None));
    return columns;
}

TableDef zjtt()
{
    // keyPosition, sectVisible and hasPostalCode have no initial value in the struct, so a builder
    // that left one out would hand on an indeterminate value.
    TableDef t;
    t.name = QStringLiteral("zjtt");
    t.screenTitle = QStringLiteral("  宗教团体信息采集表");
    t.summaryTitle = QStringLiteral("宗教团体信息采集表");
    t.nameColumn = QStringLiteral("mingcheng");
    t.nameCaption = QStringLiteral("名称");
    // Copies the text nameColumn holds at this moment, so nameColumn has to be set first.
    t.keyColumn = t.nameColumn;
    // Counted with id: id 1, jiaobie 2, paibie 3, sheng 4, shi 5, xian 6, mingcheng 7. A column
    // inserted before mingcheng shifts this number.
    t.keyPosition = 7;
    // paibie is left out because its control is hidden in this table and the operator cannot
    // choose a sect.
    t.duplicateColumns = QStringList{"jiaobie", "sheng", "shi", "xian", "mingcheng"};
    t.duplicateMessage = QStringLiteral("该行政区域内，相同教别该宗教团体名称已经录入，请勿重复录入！");
    t.emptyFieldMessage = QStringLiteral("请填写全部项目");
    t.mayStayEmpty = QStringList{"EditId", "cbPaibie"};
    setPanel(t, {at("cbXian", 2, 0),      wide("EditMingcheng", 3), at("cbLeibie", 0, 1),  wide("EditYwzgdw", 5),
                  wide("EditDizhi", 4),     at("EditFzrxm", 8, 1),      at("EditFzrdh", 9, 0), at("EditDjzh", 7, 1),
                  wide("EditDjjg", 6),      at("EditYzbm", 2, 1),       at("EditBzrys", 9, 1), at("EditSyrys", 10, 0),
                  at("EditStdm", 8, 0),     at("cbSheng", 1, 0),        at("cbShi", 1, 1),     at("cbJiaobie", 0, 0),
                  hidden("cbPaibie"),       at("DpDjsj", 7, 0)});
    // Repeats the date slots of the panel. setPanel goes by the Dp prefix and does not read this
    // list, so a new date picker has to be entered in both.
    t.entryDatePickers = QStringList{"DpDjsj"};
    t.listName = QStringLiteral("lvQuerylist");
    t.deleteCaption = QStringLiteral("删除选中数据");
    t.blankForm = QStringLiteral("zjtt.html");
    t.printButtonName = QStringLiteral("btnPrint");
    // Has to agree with the flag passed to head below and with the hidden slot of cbPaibie; the
    // three change together.
    t.sectVisible = false;
    t.hasPostalCode = true;
    t.exportLabel = QStringLiteral("宗教团体");
    t.importLabel = QStringLiteral("宗教团体信息");
    t.workbookLabel = QStringLiteral("宗教团体：");
    auto c = head(-1, false, kCity, kCounty);
    c.push_back(col("mingcheng", QStringLiteral("名称"), K::Edit, 150));
    c.push_back(col("leibie", QStringLiteral("团体类别"), K::Combo, 50,
                    {QStringLiteral("全国"), kProvince, kCity, kCounty}));
    c.push_back(col("dizhi", QStringLiteral("地址"), K::Edit, 200));
    c.push_back(col("yzbm", QStringLiteral("邮政编码"), K::Edit, 6));
    c.push_back(col("ywzgdw", QStringLiteral("业务主管单位"), K::Edit, 200));
    c.push_back(col("djjg", QStringLiteral("登记机关"), K::Edit, 200));
    c.push_back(col("djsj", QStringLiteral("登记时间"), K::Date));
    c.push_back(col("djzh", QStringLiteral("登记证号"), K::Edit, 50));
    c.push_back(col("stdm", QStringLiteral("组织机构代码（社团代码）"), K::Edit, 50));
    c.push_back(col("fzrxm", QStringLiteral("会长（主席）姓名"), K::Edit, 20));
    c.push_back(col("fzrdh", QStringLiteral("联系电话"), K::Edit, 30));
    c.push_back(col("bzrys", QStringLiteral("编制人员数"), K::Edit, 18));
    c.push_back(col("syrys", QStringLiteral("实有人员数"), K::Edit, 18));
    t.columns = withTail(c);
    return t;
}

// Built like zjtt: the sect is hidden and left out of the duplicate columns, and the name is the
// key. The 19 panel slots match the 5 columns of head and the 14 pushed here.
TableDef zjyx()
{
    TableDef t;
    t.name = QStringLiteral("zjyx");
    t.screenTitle = QStringLiteral("  宗教院校信息采集表");
    t.summaryTitle = QStringLiteral("宗教院校信息采集表");
    t.nameColumn = QStringLiteral("yxmc");
    t.nameCaption = QStringLiteral("名称");
    t.keyColumn = t.nameColumn;
    t.keyPosition = 7;
    t.duplicateColumns = QStringList{"jiaobie", "sheng", "shi", "xian", "yxmc"};
    t.duplicateMessage = QStringLiteral("该行政区域内，相同教别该院校名称数据已经录入，请勿重复录入！");
    t.emptyFieldMessage = QStringLiteral("请填写全部项目");
    t.mayStayEmpty = QStringList{"EditId", "cbPaibie"};
    setPanel(t, {at("cbXian", 2, 0),     wide("EditYxmc", 3),   wide("EditPzsljg", 6), at("EditZzjss", 9, 1),
                  wide("EditDizhi", 4),    at("EditPzbxgm", 8, 0), at("EditZxxszs", 8, 1), at("EditJzryzs", 9, 0),
                  at("EditXuezhi", 7, 1),  wide("EditZbdw", 5),    at("cbPzbxcc", 0, 1),   at("EditYzbm", 2, 1),
                  at("cbSheng", 1, 0),     at("cbShi", 1, 1),      at("cbJiaobie", 0, 0),  at("EditLxdh", 10, 1),
                  at("EditYzxm", 10, 0),   hidden("cbPaibie"),     at("DpPzslsj", 7, 0)});
    t.entryDatePickers = QStringList{"DpPzslsj"};
    t.listName = QStringLiteral("lvQueryList");
    t.deleteCaption = QStringLiteral("删除选中数据");
    t.blankForm = QStringLiteral("zjyx.html");
    t.printButtonName = QStringLiteral("btnPrint");
    t.sectVisible = false;
    t.hasPostalCode = true;
    t.exportLabel = QStringLiteral("宗教院校");
    t.importLabel = QStringLiteral("宗教院校信息");
    t.workbookLabel = QStringLiteral("宗教院校：");
    auto c = head(-1, false, kCityNoShi, kCounty);
    c.push_back(col("yxmc", QStringLiteral("院校名称"), K::Edit, 150));
    c.push_back(col("dizhi", QStringLiteral("地址"), K::Edit, 200));
    c.push_back(col("yzbm", QStringLiteral("邮政编码"), K::Edit, 6));
    c.push_back(col("zbdw", QStringLiteral("主办单位"), K::Edit, 200));
    c.push_back(col("pzsljg", QStringLiteral("批准设立机关"), K::Edit, 200));
    c.push_back(col("pzslsj", QStringLiteral("批准设立时间"), K::Date));
    c.push_back(col("xuezhi", QStringLiteral("学制/年"), K::Edit, 10));
    c.push_back(col("pzbxgm", QStringLiteral("批准办学规模"), K::Edit, 50));
    c.push_back(col("zxxszs", QStringLiteral("在校学生总数"), K::Edit, 20));
    c.push_back(col("pzbxcc", QStringLiteral("批准办学层次"), K::Combo, 10,
                    {QStringLiteral("高等（本科及以上）"), QStringLiteral("中等（中专或大专）")}));
    c.push_back(col("jzryzs", QStringLiteral("教师和职工总数"), K::Edit, 20));
    c.push_back(col("zzjss", QStringLiteral("专职教师数"), K::Edit, 20));
    c.push_back(col("yzxm", QStringLiteral("院长（校长）姓名"), K::Edit, 20));
    c.push_back(col("lxdh", QStringLiteral("联系电话"), K::Edit, 20));
    t.columns = withTail(c);
    return t;
}

TableDef zjcs()
{
    TableDef t;
    t.name = QStringLiteral("zjcs");
    t.screenTitle = QStringLiteral("  宗教活动场所信息采集表");
    t.summaryTitle = QStringLiteral("宗教活动场所信息采集表");
    t.nameColumn = QStringLiteral("csmc");
    t.nameCaption = QStringLiteral("名称");
    t.keyColumn = t.nameColumn;
    t.keyPosition = 7;
    // The sect is shown here and belongs to the identity of a record, so the same csmc in one
    // county under another sect is a different record.
    t.duplicateColumns = QStringList{"jiaobie", "paibie", "sheng", "shi", "xian", "csmc"};
    t.duplicateMessage = QStringLiteral("该行政区域内，相同教别、派别该活动场所名称已经录入，请勿重复录入！");
    t.emptyFieldMessage = QStringLiteral("除“登记机关”“登记证号”“登记时间”其他不能为空");
    // cbPaibie is exempt although it is visible: sectsOf has nothing to offer for three of the
    // five religions, and a required box could then not be filled from it. DpDjsj needs no entry,
    // as setPanel skips date pickers anyway.
    t.mayStayEmpty = QStringList{"EditId", "cbPaibie", "EditDjjg", "EditDjzh"};
    setPanel(t, {at("cbXian", 2, 0),     wide("EditCsmc", 3),   at("cbLeibie", 2, 1),  wide("EditPzsljg", 5),
                  at("EditZdmj", 10, 1),   wide("EditDizhi", 4),  at("EditFzrxm", 9, 0), at("EditFzrdh", 9, 1),
                  at("EditJzmj", 10, 0),   at("cbWwbhjb", 6, 1),  at("cbSheng", 1, 0),   at("cbShi", 1, 1),
                  at("cbJiaobie", 0, 0),   at("cbPaibie", 0, 1),  wide("EditDjjg", 7),   at("EditDjzh", 8, 1),
                  at("DpPzslsj", 6, 0),    at("DpDjsj", 8, 0)});
    t.entryDatePickers = QStringList{"DpPzslsj", "DpDjsj"};
    t.listName = QStringLiteral("lvQueryList");
    t.deleteCaption = QStringLiteral("删除选中数据");
    t.blankForm = QStringLiteral("zjcs.html");
    t.printButtonName = QStringLiteral("btnPrint");
    t.sectVisible = true;
    // False because this table has no yzbm column, unlike the other three.
    t.hasPostalCode = false;
    t.exportLabel = QStringLiteral("宗教活动场所");
    t.importLabel = QStringLiteral("宗教活动场所");
    t.workbookLabel = QStringLiteral("宗教活动场所：");
    // The 30 bytes for jiaobie are ample for the fixed choices: the longest, 伊斯兰教, takes 8.
    auto c = head(30, true, kCity, kCountyTuan);
    c.push_back(col("csmc", QStringLiteral("场所名称"), K::Edit, 150));
    c.push_back(col("leibie", QStringLiteral("类别"), K::Combo, 50, {QStringLiteral("寺观教堂"), QStringLiteral("固定处所")}));
    c.push_back(col("dizhi", QStringLiteral("地址"), K::Edit, 200));
    c.push_back(col("pzsljg", QStringLiteral("批准设立机关"), K::Edit, 200));
    c.push_back(col("pzslsj", QStringLiteral("批准设立时间"), K::Date));
    c.push_back(col("djjg", QStringLiteral("登记机关"), K::Edit, 200));
    c.push_back(col("djsj", QStringLiteral("登记时间"), K::Date));
    c.push_back(col("djzh", QStringLiteral("登记证号"), K::Edit, 50));
    c.push_back(col("fzrxm", QStringLiteral("管理组织负责人姓名"), K::Edit, 20));
    c.push_back(col("fzrdh", QStringLiteral("联系人电话"), K::Edit, 30));
    c.push_back(col("jzmj", QStringLiteral("建筑面积/平方米"), K::Edit, 18));
    c.push_back(col("zdmj", QStringLiteral("占地面积/平方米"), K::Edit, 18));
    c.push_back(col("wwbhjb", QStringLiteral("文物保护级别"), K::Combo, 50,
                    {QStringLiteral("全国重点文物保护单位"), QStringLiteral("省级文物保护单位"),
                     QStringLiteral("市县级文物保护单位"), QStringLiteral("无")}));
    t.columns = withTail(c);
    return t;
}

TableDef zjry()
{
    TableDef t;
    t.name = QStringLiteral("zjry");
    t.screenTitle = QStringLiteral("  宗教教职人员信息采集表");
    t.summaryTitle = QStringLiteral("宗教教职人员信息采集表");
    t.nameColumn = QStringLiteral("xingming");
    t.nameCaption = QStringLiteral("姓名");
    // A person is identified by sfzhm and not by xingming, so namesakes in one county remain
    // separate records. Because the two columns differ, createStatements adds an index on xingming
    // beside the one on the key.
    t.keyColumn = QStringLiteral("sfzhm");
    // id is 1, head takes 2 to 6, xingming is 7, and the seven columns from jiaoming to shjywhcd
    // take 8 to 14, which puts sfzhm at 15.
    t.keyPosition = 15;
    t.duplicateColumns = QStringList{"jiaobie", "paibie", "sheng", "shi", "xian", "sfzhm"};
    t.duplicateMessage = QStringLiteral("该行政区域内，相同教别、派别同一身份证号人员已经录入，请勿重复录入！");
    t.emptyFieldMessage = QStringLiteral("除教名、电话、任职情况、宗教教职人员证书颁发单位、证书编号、证书颁发时间、备案机关、"
                                         "备案时间其他不能为空");
    t.mayStayEmpty = QStringList{"EditId",    "cbPaibie", "EditJiaoming", "EditDianhua",   "EditZsbfdw",
                                 "EditZsbh",  "EditBajg", "MemoZjttrzqk", "MemoZjhdcsrzqk"};
    // The first 14 slots, cbJiaobie to EditHkszd, are the ones that must be filled; the 11 after
    // them are exempt or date pickers.
    setPanel(t, {at("cbJiaobie", 0, 0),    at("cbSheng", 1, 0),        at("cbShi", 1, 1),      at("cbXian", 2, 0),
                  at("EditXingming", 2, 1), at("cbXingbie", 4, 0),      at("cbMinzu", 5, 0),    at("cbBajzsf", 4, 1),
                  at("cbZjjywhcd", 5, 1),   at("cbShjywhcd", 6, 0),     at("EditSfzhm", 6, 1),  at("EditYzbm", 7, 0),
                  wide("EditTxdz", 8),      wide("EditHkszd", 9),       at("cbPaibie", 0, 1),   at("EditJiaoming", 3, 0),
                  at("DpCsny", 3, 1),       at("EditDianhua", 7, 1),    wide("MemoZjttrzqk", 10),
                  wide("MemoZjhdcsrzqk", 11), wide("EditZsbfdw", 12),   at("EditZsbh", 13, 0),  at("DpZsbfsj", 13, 1),
                  at("EditBajg", 14, 0),    at("DpBasj", 14, 1)});
    t.entryDatePickers = QStringList{"DpCsny", "DpZsbfsj", "DpBasj"};
    // The capitals of this name and of BtnPrint differ from the other tables. Qt tells object
    // names apart by case, so a lookup needs exactly this spelling.
    t.listName = QStringLiteral("lvquerylist");
    t.deleteCaption = QStringLiteral("删除数据");
    t.blankForm = QStringLiteral("zjry.html");
    t.printButtonName = QStringLiteral("BtnPrint");
    t.sectVisible = true;
    t.hasPostalCode = true;
    t.exportLabel = QStringLiteral("宗教教职人员");
    t.importLabel = QStringLiteral("宗教教职人员");
    t.workbookLabel = QStringLiteral("宗教教职人员：");
    auto c = head(30, true, kCity, kCountyTuan);
    c.push_back(col("xingming", QStringLiteral("姓名"), K::Edit, 20));
    c.push_back(col("jiaoming", QStringLiteral("教名"), K::Edit, 50));
    c.push_back(col("csny", QStringLiteral("出生年月"), K::Date));
    // Two bytes hold just one Chinese character, the length of either choice.
    c.push_back(col("xingbie", QStringLiteral("性别"), K::Combo, 2, {QStringLiteral("男"), QStringLiteral("女")}));
    c.push_back(col("bajzsf", QStringLiteral("教职身份"), K::Combo));
    c.push_back(col("minzu", QStringLiteral("民族"), K::Combo, 20, tables::ethnicGroups()));
    c.push_back(col("zjjywhcd", QStringLiteral("宗教教育文化程度"), K::Combo, -1,
                    {QStringLiteral("本科及以上"), QStringLiteral("中专或大专"), QStringLiteral("无")}));
    c.push_back(col("shjywhcd", QStringLiteral("社会教育文化程度"), K::Combo, -1,
                    {QStringLiteral("博士研究生"), QStringLiteral("硕士研究生"), QStringLiteral("本科"),
                     QStringLiteral("专科"), QStringLiteral("高中"), QStringLiteral("初中"), QStringLiteral("小学"),
                     QStringLiteral("无")}));
    c.push_back(col("sfzhm", QStringLiteral("身份证号码"), K::Edit, 18));
    c.push_back(col("yzbm", QStringLiteral("邮政编码"), K::Edit, 6));
    c.push_back(col("txdz", QStringLiteral("通讯地址"), K::Edit));
    c.push_back(col("hkszd", QStringLiteral("户籍所在地"), K::Edit));
    c.push_back(col("dianhua", QStringLiteral("电话"), K::Edit, 30));
    c.push_back(col("zjttrzqk", QStringLiteral("在宗教团体任职情况"), K::Memo));
    c.push_back(col("zjhdcsrzqk", QStringLiteral("在宗教活动场所任职情况"), K::Memo));
    c.push_back(col("zsbfdw", QStringLiteral("宗教教职人员证书颁发单位"), K::Edit, 200));
    c.push_back(col("zsbh", QStringLiteral("证书编号"), K::Edit, 30));
    c.push_back(col("zsbfsj", QStringLiteral("证书颁发时间"), K::Date));
    c.push_back(col("bajg", QStringLiteral("备案机关"), K::Edit, 200));
    c.push_back(col("basj", QStringLiteral("备案时间"), K::Date));
    t.columns = withTail(c);
    return t;
}

} // namespace

QString ColumnDef::controlName() const
{
    // Only the first letter is raised and the rest stays as it is: zjhdcsrzqk gives
    // MemoZjhdcsrzqk, the spelling used in the panel.
    const QString cap = name.left(1).toUpper() + name.mid(1);
    switch (kind) {
    case ControlKind::Combo:
        return QStringLiteral("cb") + cap;
    case ControlKind::Edit:
        return QStringLiteral("Edit") + cap;
    case ControlKind::Date:
        return QStringLiteral("Dp") + cap;
    case ControlKind::Memo:
        return QStringLiteral("Memo") + cap;
    // uqid and record_date end up here and get an empty name.
    case ControlKind::None:
        break;
    }
    return QString();
}

// Also returns null for id, which columns does not hold. The pointer leads into this object's own
// vector, so it lasts only as long as that vector is neither changed nor destroyed.
const ColumnDef *TableDef::column(const QString &columnName) const
{
    for (const ColumnDef &c : columns)
        if (c.name.compare(columnName, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

QStringList TableDef::allColumnNames() const
{
    // columns leaves id out, so it is put in front here. A column at index i of columns therefore
    // has position i + 2 in a row counted from 1: mingcheng, at index 5, is 7.
    QStringList names{QStringLiteral("id")};
    for (const ColumnDef &c : columns)
        names << c.name;
    return names;
}

namespace tables {

const QStringList &religions()
{
    static const QStringList list{QStringLiteral("佛教"), QStringLiteral("道教"), QStringLiteral("伊斯兰教"),
                                  QStringLiteral("天主教"), QStringLiteral("基督教")};
    return list;
}

// Compares the whole text exactly, so the names tested here have to be spelled as in religions();
// otherwise that religion would lose its sects.
QStringList sectsOf(const QString &religion)
{
    if (religion == QStringLiteral("道教"))
        return {QStringLiteral("正一派"), QStringLiteral("全真派")};
    if (religion == QStringLiteral("佛教"))
        return {QStringLiteral("汉传佛教"), QStringLiteral("藏传佛教"), QStringLiteral("南传佛教")};
    return {};
}

const QStringList &ethnicGroups()
{
    // The pieces are joined into one text before the split, so each piece but the last must end
    // with the separator. Without it, 哈尼族 and 哈萨克族 would become one entry. The split yields 56
    // names.
    static const QStringList list = QStringLiteral(
        "汉族、蒙古族、回族、藏族、维吾尔族、苗族、彝族、壮族、布依族、朝鲜族、满族、侗族、瑶族、白族、土家族、哈尼族、"
        "哈萨克族、傣族、黎族、傈僳族、佤族、畲族、高山族、拉祜族、水族、东乡族、纳西族、景颇族、柯尔克孜族、土族、达斡尔族、"
        "仫佬族、羌族、布朗族、撒拉族、毛南族、仡佬族、锡伯族、阿昌族、普米族、塔吉克族、怒族、乌孜别克族、俄罗斯族、鄂温克族、"
        "德昂族、保安族、裕固族、京族、塔塔尔族、独龙族、鄂伦春族、赫哲族、门巴族、珞巴族、基诺族")
                                      .split(QStringLiteral("、"));
    return list;
}

const std::vector<TableDef> &all()
{
    // Built on the first call, and only once even if several threads arrive together. The vector
    // is constant, so references and column pointers taken from it stay valid until static objects
    // are destroyed at exit.
    static const std::vector<TableDef> list{zjry(), zjcs(), zjtt(), zjyx()};
    return list;
}

const TableDef &byName(const QString &name)
{
    // Case is ignored, so ZJRY finds zjry. The result refers to the shared list and is not a copy.
    for (const TableDef &t : all())
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return t;
    throw AppError(QStringLiteral("没有数据表 %1").arg(name));
}

} // namespace tables
