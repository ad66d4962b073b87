// Documents: the documents folder in the user's home folder and the naming
// rules that every document command shares. Nothing here keeps state or takes
// a lock; the functions run on their caller's thread and touch only the file
// system as they find it.
#pragma once

#include "documents/document_download.h"
#include "documents/document_folder.h"
#include "documents/document_name.h"
#include "documents/document_paths.h"
#include "documents/document_progress.h"
#include "documents/document_records.h"
#include "documents/document_save.h"
#include "documents/document_url.h"
