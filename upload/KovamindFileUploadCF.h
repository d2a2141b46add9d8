#pragma once

#include "upload/FileUploadRules.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

#include <functional>

namespace kovamind {

class TfrmAttachFileUpload;

// Where and as whom chosen documents are uploaded: filled by the skill details window from its
// upload address (the FiloraKMOFileUpload setting), its token and application identity, and the
// chosen knowledge assistant.
struct TFileUploadContext final {
    QString FileUploadURL;
    QString Token;
    QString TavMiddlewareAuthApp;
    QString AppID;
    QString BaseNo;
    QString ClassificationNo;
    QString ClassificationName;
    QString TavKaiApiKey;
};

// "選擇檔案上傳": the user picks documents from the computer (volumes, lazily loaded folders) or
// attachments from the ERP's document management (by company and program, filtered by name or
// date), and hands them to the upload runner.
class TfrmFileUpload final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmFileUpload)
public:
    explicit TfrmFileUpload(QWidget *parent = nullptr);
    ~TfrmFileUpload() override;

    // Upload context, filled by the opener before Init.
    QString FAPPStoreFileUploadURL;
    QString FAPPStoreToken;
    QString FAPPStoreTavMiddlewareAuthApp;
    QString FAPPStoreAppID;
    QString FAPPStoreBaseNo;
    QString FAPPStoreClassificationNo;
    QString FAPPStoreClassificationName;
    QString FAPPStoreTavKaiApiKey;
    void SetContext(const TFileUploadContext &context);

    // Fills the window. With the ERP installed and an ERP user known, the ERP lists are loaded (off
    // the UI thread) and the result is true when at least one company was found; otherwise only
    // the computer's files are offered and the result is true.
    bool Init();

    // The upload lists the two "上傳" buttons would hand to the runner now.
    TUploadList CheckedLocalList() const;
    TUploadList CheckedERPList() const;

    // Shows a folder (as choosing its node in the tree does) — for the opener and for tests.
    void ShowFolder(const QString &folder);

    QTabWidget *tcFileSource;
    QWidget *tsLocalFile;
    QWidget *tsERPFile;
    // computer
    QComboBox *cbDriverList;
    QTreeWidget *tvDirectory;
    QTreeWidget *lbExplorerFile;
    QLabel *sflFileSupport;
    QPushButton *sfbExplorerFileUpload;
    // ERP
    QComboBox *cbCompanyList;
    QLineEdit *edtFilter;
    QListWidget *lbProgList;
    QTreeWidget *lbFileList;
    QLabel *sflMarkDescription;
    QPushButton *sfbShowFileSelected;
    QPushButton *btnUploadFile;

    // Company id and name of each selector item, in selector order.
    QList<TERPCompany> FCompanyData;
    const TERPCatalogue &Catalogue() const { return FCatalogue; }

    static constexpr int kDetailRole = Qt::UserRole + 1; // index into the loaded data

Q_SIGNALS:
    // The runner is about to be shown modally (tests and the opener may follow it).
    void RunnerOpened(kovamind::TfrmAttachFileUpload *runner);

private:
    void cbDriverListChange();
    void tvDirectoryChange();
    void tvDirectoryExpanded(QTreeWidgetItem *item);
    void sfcbExplorerFileUploadClick(QTreeWidgetItem *item);
    void sfbExplorerFileUploadClick();
    void cbCompanyListChange();
    void lbProgListClickItem();
    void edtFilterChangeTracking();
    void cbSelectedClick(QTreeWidgetItem *item);
    void sfbShowFileSelectedClick();
    void btnUploadFileClick();

    void LoadERPLists();
    void AddSubFolders(QTreeWidgetItem *node);
    void FilterProgramList();
    void FilterAttachmentList();
    // Shows the attachments `shown` accepts and hides the others, then scrolls to the top.
    void
    SetAttachmentsShown(const std::function<bool(const TERPAttachment &, const QTreeWidgetItem *)> &shown);
    void UpdateUploadCaptions();
    QString SelectedCompanyId() const;
    QString SelectedProgramId() const;
    void RunUpload(const TUploadList &list, bool erp);

    TERPCatalogue FCatalogue;
    QList<TLocalFile> FShownFiles;   // the files of the folder shown
    QList<TLocalFile> FCheckedFiles; // checked files of every folder, in the order checked
    bool FFilling = false;
};

// Opens the picker for one knowledge classification over `opener` and shows it modally; when it
// has nothing to offer, shows the hint "目前找不到可上傳的附件資料" on the opener instead.
// Returns whether the picker was shown.
bool OpenFileUpload(QWidget *opener, const TFileUploadContext &context);

} // namespace kovamind
