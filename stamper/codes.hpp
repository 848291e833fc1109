#pragma once
// The codes the status screen and the caller log are handed: steps,
// status words, result labels and caller-log entries, by name.

namespace stamper {

// Steps shown by perform() in the banner.
enum Step : int {
  step_copying = 0,
  step_reading_list = 1,
  step_inserting_logo = 2,
  step_inserting_ad = 3,
  step_writing_log = 4,
  step_pasting_gif = 5,
  step_writing_new_path = 6,
  step_copying_original_path = 7,
  step_scanning_extensions = 8,
  step_scanning_padding = 9,
};

// Status words shown by w1out(). Codes 7 to 9 are ours: they name work
// that could not be done, so that nothing shows "Completed " for it.
enum StatusWord : int {
  word_working = 0,
  word_completed = 1,
  word_not_matched = 2,
  word_gif_disabled = 3,
  word_arj_disabled = 4,
  word_zip_disabled = 5,
  word_cdhd_disabled = 6,
  word_copy_failed = 7,
  word_stamp_failed = 8,
  word_gif_unusable = 9,
};

// Result labels shown by w2out(); codes 0 and 1 are not used.
enum Label : int {
  label_logo_file = 2,
  label_logo = 3,
  label_bypassed = 4,
  label_moved = 5,
};

// Caller-log entries by code; each record's text is in caller_log.cpp.
enum class LogCode : int {
  files_processed = 1,
  elapsed_time = 2,
  opening_download_list = 3,
  reading_download_list = 4,
  creating_pinwex_list = 5,
  writing_pinwex_list = 6,
  reading_pcboard_sys = 7,
  opening_configuration = 8,
  opening_gif = 9,
  opening_gif_comment = 10,
};

// What caller()'s `summary` argument selects: the console text printed
// when the record cannot be written. The end-of-run summary entries say
// "Error writing to Caller Log-ByPassing", every other entry "Error
// writing to CallerLog - ByPassing".
enum class LogWriteText : int { entry = 0, summary = 1 };

}  // namespace stamper
