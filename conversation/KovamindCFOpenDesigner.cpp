// The main window opens the designer of bill types, engines and product services.
#include "conversation/KovamindCF.h"
#include "designer/KovamindOCRSettingCF.h"
#include "ui/KMCommonSkinMaterialDataModule.h"

namespace kovamind {

void TfrmKovamind::imgDesignerClick()
{
    // Created here, shown modally and freed when closed: nothing survives to the next opening.
    TfrmOCRSetting form(KMCommonSkinMaterialDataModule().LocalDatabase(), DialogParent());
    form.Init();
    form.exec();
}

} // namespace kovamind
