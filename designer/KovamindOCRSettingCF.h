#pragma once

#include "core/LocalDatabase.h"
#include "core/LocalTables.h"

#include <QDate>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QToolButton;

namespace kovamind {

class TFrameMessageBox;

// The designer: maintains the bill types, recognition engines and product services that one-click
// bill creation reads from the local database, and resets learned corrections and the recognition
// cache. Created by its opener, initialised with Init, shown modally and freed when closed.
class TfrmOCRSetting final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmOCRSetting)
public:
    explicit TfrmOCRSetting(TLocalDatabase &db, QWidget *parent = nullptr);
    ~TfrmOCRSetting() override;

    // Shows the bill-type page with the prompt locked and loads engines, product services and bill
    // types, in that order. A failed connection or load is shown in a message box.
    void Init();

    // Handlers.
    void btnBillDesignerClick(QPushButton *sender);
    void lbBillListClickItem(int row);
    void sflbEngineListClickItem(int row);
    void sflbProductServiceListClickItem(int row);
    void sfbSaveBillDataClick();
    void btnSaveEngineDataClick();
    void btnSaveProductServiceDataClick();
    void btnEngineHeaderEditClick(QToolButton *sender);
    void imgCopyOneBillClick();
    void imgCopyOneProductServiceClick();
    void imgDeleteOneBillClick();
    void imgDeleteOneProductServiceClick();
    void sfbResetLearnDataClick();
    void sfbClearRecognitionDataClick();
    void btnPromptVisibleClick();

    // Escape and the window's close button: with unsaved edits the window asks before it closes.
    void reject() override;
    // The fields of a page were edited since its entry was shown or saved.
    bool HasUnsavedEdits() const { return FBillEdited || FEngineEdited || FProductServiceEdited; }

    // The entries behind the lists, in list order (AppKey in plain text).
    const QList<TBillDataRow> &BillEntries() const { return FBillEntries; }
    const QList<TEngineDataRow> &EngineEntries() const { return FEngineEntries; }
    const QList<TProductServiceDataRow> &ProductServiceEntries() const { return FProductServiceEntries; }

    // Today's date for the unlock code; replaceable so a test need not run at a given date.
    std::function<QDate()> Today = [] { return QDate::currentDate(); };
    // The plain modal dialog of the save results.
    std::function<void(QWidget *parent, const QString &text)> ShowMessageDialog;

    // Controls.
    QWidget *pnlPageButtons = nullptr;
    QPushButton *btnBillDesigner = nullptr;
    QPushButton *btnProductDesigner = nullptr;
    QPushButton *btnEngineDesigner = nullptr;
    QButtonGroup *PageButtonGroup = nullptr;
    QTabWidget *pcDesigner = nullptr;
    QWidget *tsBillDesigner = nullptr;
    QWidget *tsProductDesigner = nullptr;
    QWidget *tsEngineDesigner = nullptr;

    // bill-type page
    QScrollArea *sbBillFields = nullptr;
    QLabel *lblBillListHeader = nullptr;
    QToolButton *imgCopyOneBill = nullptr;
    QToolButton *imgDeleteOneBill = nullptr;
    QListWidget *lbBillList = nullptr;
    QLabel *lblPromptID = nullptr;
    QLineEdit *edPromptID = nullptr;
    QLabel *lblPromptWord = nullptr;
    QToolButton *btnPromptVisible = nullptr;
    QTabWidget *pcPrompt = nullptr;
    QWidget *tsPromptLock = nullptr;
    QWidget *tsPromptVisible = nullptr;
    QPlainTextEdit *memPromptLock = nullptr;
    QPlainTextEdit *memPromptWord = nullptr;
    QComboBox *sfcEngine = nullptr;
    QComboBox *sfcProductService = nullptr;
    QLabel *lblBillDescription = nullptr;
    QPushButton *sfbSaveBillData = nullptr;
    QPushButton *sfbResetLearnData = nullptr;
    QPushButton *sfbClearRecognitionData = nullptr;
    QPlainTextEdit *memMasterNeedFields = nullptr;
    QPlainTextEdit *memDetailNeedFields = nullptr;

    // engine page
    QLabel *lblEngineListHeader = nullptr;
    QListWidget *sflbEngineList = nullptr;
    QLabel *lblEngineDescription = nullptr;
    QPushButton *btnSaveEngineData = nullptr;
    QWidget *pnlEngineHeader = nullptr;
    QToolButton *btnEngineHeaderEdit = nullptr;
    QPlainTextEdit *memEngineHeader = nullptr;
    QLabel *lblEngineURL = nullptr;
    QPlainTextEdit *memEngineURL = nullptr;
    QWidget *pnlEngineBody = nullptr;
    QToolButton *btnEngineBodyEdit = nullptr;
    QPlainTextEdit *memEngineBody = nullptr;
    QLineEdit *edEngineAppKey = nullptr;

    // product-service page
    QLabel *lblProductListHeader = nullptr;
    QToolButton *imgCopyOneProductService = nullptr;
    QToolButton *imgDeleteOneProductService = nullptr;
    QListWidget *sflbProductServiceList = nullptr;
    QLabel *lblProductDescription = nullptr;
    QPushButton *btnSaveProductServiceData = nullptr;
    QWidget *pnlProductHeader = nullptr;
    QToolButton *btnProductHeaderEdit = nullptr;
    QPlainTextEdit *memProductHeader = nullptr;
    QLabel *lblProductURL = nullptr;
    QPlainTextEdit *memProductURL = nullptr;
    QWidget *pnlProductBody = nullptr;
    QToolButton *btnProductBodyEdit = nullptr;
    QPlainTextEdit *memProductBody = nullptr;
    QLineEdit *edProductAppKey = nullptr;
    QLineEdit *edServiceName = nullptr;
    QWidget *pnlProductMaster = nullptr;
    QToolButton *btnProductMasterEdit = nullptr;
    QPlainTextEdit *memProductMaster = nullptr;
    QWidget *pnlProductDetail = nullptr;
    QToolButton *btnProductDetailEdit = nullptr;
    QPlainTextEdit *memProductDetail = nullptr;
    QList<QPushButton *> btnCallERPType; // "BR/SK", "Q300", "KORAL", "Z9", "自定義"
    QButtonGroup *CallERPTypeGroup = nullptr;
    QPlainTextEdit *memCallERPProg = nullptr;
    QPlainTextEdit *memCallERPParam = nullptr;

    // The normal height of an expandable panel, and the expanded one.
    static constexpr int ExpandedHeight = 600;
    static int NormalHeight(const QWidget *panel);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    void WatchEdits();
    QWidget *BuildPageButtons();
    QWidget *BuildBillPage();
    QWidget *BuildEnginePage();
    QWidget *BuildProductPage();

    void LoadEngines();
    void LoadProductServices();
    void LoadBills();
    void ShowBillEntry(int row);
    void ShowEngineEntry(int row);
    void ShowProductServiceEntry(int row);
    void SelectFirst(QListWidget *list);
    // The user moves a page's list to `row`: the entry is shown, unless the entry shown has unsaved
    // edits. Then the list stays on that entry and the user is asked first; the entry shown
    // itself keeps its edits.
    void MoveToEntry(QListWidget *list, int row, int shownRow, bool *edited,
                     void (TfrmOCRSetting::*show)(int));
    // The row of the entry the page shows (the one 存檔 writes), -1 when none is shown.
    int ShownBillRow() const;
    int ShownEngineRow() const;
    int ShownProductServiceRow() const;

    void ShowNotice(const QString &text);
    void AskConfirmation(const QString &question, std::function<void()> onOk);
    void AskInput(const QString &prompt, const QString &caption, const QString &text, bool password,
                  std::function<void(TFrameMessageBox *box)> onResult);
    void ShowSaveResult(const QString &text);

    void CopyBill(const TBillDataRow &source, const QString &name);
    void CopyProductService(const TProductServiceDataRow &source, const QString &name);
    void DeleteBill(int row);
    void DeleteProductService(int row);
    void UnlockPromptResult(TFrameMessageBox *box);

    TLocalDatabase &FDatabase;
    QList<TBillDataRow> FBillEntries;
    QList<TEngineDataRow> FEngineEntries;
    QList<TProductServiceDataRow> FProductServiceEntries;
    // The identifiers of the entries the pages show; their fields are what 存檔 writes.
    QString FShownBillID;
    QString FShownEngineID;
    QString FShownProductServiceID;
    bool FFilling = false; // the fields are being filled from an entry, not edited
    bool FBillEdited = false;
    bool FEngineEdited = false;
    bool FProductServiceEdited = false;
    QPointer<TFrameMessageBox> FDiscardQuestion; // the question asked before closing with edits
    QPointer<TFrameMessageBox> FMoveQuestion;    // the question asked before leaving an edited entry
};

} // namespace kovamind
