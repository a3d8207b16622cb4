// Internal names of the document name list: a drawing object's name loses
// the prefix this filter gave it to make it unique.
#include "fields/bookmark_names.h"
#include "import/cfimport.h"

bool CFImport::TakeInternalIdName(DWORD& id) {
  if (id == 0) return false;
  std::u16string name(documentNames.Get(id));
  if (!fld::StripIdBookmarkPrefix(name)) return false;
  id = documentNames.FindOrAdd(name);
  return true;
}
