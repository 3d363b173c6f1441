// The translation table, its lookup and its formatter.
#include "text/translations.h"

#include <array>
#include <charconv>
#include "config/app_config.h"

namespace lro {
namespace {

// One row of the table: the key and its text in both languages. The fields are views and own
// nothing; they point at string literals or at the two joined texts below, which last as long as
// the program, so views handed out from a row stay valid for the whole run. The rows fill the
// fields by position, and all three have the same type, so reordering them here would swap texts
// without a type error.
struct Entry {
    std::string_view key;
    std::string_view en;
    std::string_view vi;
};

// A text joined at compile time, so the table stays static data with no start-up work.
template <std::size_t N>
struct JoinedText {
    // Holds exactly N bytes with no terminating zero, so the text can only be used together with
    // its length. The empty braces zero the array, which lets join declare the object first and
    // fill it afterwards while still running at compile time.
    std::array<char, N> chars{};
    // The view points into this object and is good only while the object lives. The table may hold
    // such views because kCodeHelpEn and kCodeHelpVi are constants at namespace scope with static
    // storage; a view of a temporary join result would dangle.
    constexpr std::string_view view() const { return {chars.data(), N}; }
};

// N has to be given by the caller, since function parameters are not constants and cannot set the
// size of the array. It must equal the three lengths added up, in bytes. If it is too small, the
// write past the array stops the compile-time evaluation with an error; if it is too large, the
// code still compiles, and the text ends in zero bytes that its view includes.
template <std::size_t N>
constexpr JoinedText<N> join(std::string_view a, std::string_view b, std::string_view c) {
    JoinedText<N> out;
    // The position runs on across the parts, so each begins where the one before ended: parts of
    // 3, 2 and 1 bytes fill places 0 to 2, 3 to 4 and 5.
    std::size_t n = 0;
    for (std::string_view part : {a, b, c})
        for (char ch : part) out.chars[n++] = ch;
    return out;
}

// Must be a compile-time constant, because its length goes into the array sizes below. Both help
// texts take the host from here, so changing it alters the two languages together and their sizes
// follow, with no edit to the table.
constexpr std::string_view kHost = PUBLIC_WEB_HOST;
// The space at the end is part of the text. join puts nothing between its parts, so without it the
// host would run into the last word.
constexpr std::string_view kCodeHelpEnHead =
    "Not secret: printed on posters and in the QR code. Guests type it at ";
// The accented letters take more than one byte each in UTF-8. size() counts bytes, and join copies
// bytes, so the two agree; a length counted in letters would be too small.
constexpr std::string_view kCodeHelpViHead =
    "Không bí mật: in trên poster và trong mã QR. Khách nhập mã tại ";
// The 1 is for the closing full stop. This head has 69 bytes, so a host of 10 bytes gives N = 69 +
// 10 + 1 = 80. Any change to the parts passed to join has to be made in the sum as well.
constexpr auto kCodeHelpEn = join<kCodeHelpEnHead.size() + kHost.size() + 1>(kCodeHelpEnHead, kHost, ".");
constexpr auto kCodeHelpVi = join<kCodeHelpViHead.size() + kHost.size() + 1>(kCodeHelpViHead, kHost, ".");

// In record order: ascending byte order of the keys ("_" sorts before every lower-case letter).
constexpr std::array<Entry, kTranslationCount> kTable{{
    {"about", "Lumaro Uploader {0}", "Lumaro Uploader {0}"},
    {"added", "{0} file(s) added", "Đã thêm {0} ảnh"},
    {"advanced", "Advanced", "Nâng cao"},
    {"all_done", "All files are uploaded", "Đã tải lên tất cả ảnh"},
    {"bad_limit", "The speed limit must be a number (Mbit/s)", "Giới hạn tốc độ phải là một số (Mbit/s)"},
    {"bad_server", "The server address must start with https://",
     "Địa chỉ máy chủ phải bắt đầu bằng https://"},
    {"cancel", "Cancel", "Hủy"},
    {"choose_files", "Choose files", "Chọn tệp"},
    {"choose_folder", "Choose folder", "Chọn thư mục"},
    {"clear", "Clear finished", "Xóa mục đã xong"},
    {"col_file", "File", "Tệp"},
    {"col_size", "Size", "Dung lượng"},
    {"col_status", "Status", "Trạng thái"},
    {"drop_sub",
     "JPG, PNG and WebP, up to 50 MB each. Folders are searched, files the event already has are skipped.",
     "JPG, PNG và WebP, tối đa 50 MB mỗi tệp. Thư mục được tìm cả bên trong, ảnh sự kiện đã có sẽ được bỏ "
     "qua."},
    {"drop_title", "Drop photos or folders here", "Thả ảnh hoặc thư mục vào đây"},
    {"empty", "Nothing in the queue yet.", "Chưa có gì trong hàng đợi."},
    {"ev_bad_date", "The date must look like 2026-12-31", "Ngày phải có dạng 2026-12-31"},
    {"ev_bad_name", "The event name needs 3 to 120 characters", "Tên sự kiện cần từ 3 đến 120 ký tự"},
    {"ev_code", "Event code", "Mã sự kiện"},
    {"ev_code_help", kCodeHelpEn.view(), kCodeHelpVi.view()},
    {"ev_copied", "Copied", "Đã sao chép"},
    {"ev_copy", "Copy", "Sao chép"},
    {"ev_cover", "Cover / banner", "Ảnh bìa / banner"},
    {"ev_cover_hint",
     "Upload an image (used as banner and cover), or pick a photo in Photos and click \"Set as cover\".",
     "Tải lên một ảnh (dùng làm banner và ảnh bìa), hoặc chọn một ảnh trong Ảnh và bấm \"Đặt làm ảnh bìa\"."},
    {"ev_cover_set", "Cover updated", "Đã cập nhật ảnh bìa"},
    {"ev_create", "Create event", "Tạo sự kiện"},
    {"ev_created", "Event created", "Đã tạo sự kiện"},
    {"ev_date", "Date (YYYY-MM-DD)", "Ngày (YYYY-MM-DD)"},
    {"ev_delete", "Delete event", "Xóa sự kiện"},
    {"ev_delete_hint",
     "This removes the event and all its photos from Lumaro and cannot be undone. Type the event name to "
     "confirm: {0}",
     "Thao tác này xóa sự kiện và toàn bộ ảnh khỏi Lumaro và không thể hoàn tác. Nhập tên sự kiện để xác "
     "nhận: {0}"},
    {"ev_delete_mismatch", "The name does not match.", "Tên không khớp."},
    {"ev_delete_title", "Delete this event?", "Xóa sự kiện này?"},
    {"ev_deleted", "Event deleted", "Đã xóa sự kiện"},
    {"ev_desc", "Description", "Mô tả"},
    {"ev_details", "Details", "Thông tin"},
    {"ev_event_link", "Event link", "Liên kết sự kiện"},
    {"ev_list_empty", "No events yet.", "Chưa có sự kiện nào."},
    {"ev_long_desc", "The description is too long (2,000 characters at most)",
     "Mô tả quá dài (tối đa 2.000 ký tự)"},
    {"ev_name", "Event name", "Tên sự kiện"},
    {"ev_need_org", "Choose an organization", "Hãy chọn tổ chức"},
    {"ev_new", "New event", "Tạo sự kiện"},
    {"ev_no_image", "None", "Chưa có"},
    {"ev_open", "Open", "Mở"},
    {"ev_org", "Organization", "Tổ chức"},
    {"ev_passcode", "Passcode (private events)", "Mật mã (sự kiện riêng tư)"},
    {"ev_passcode_help", "Secret: give it only to the participants. It is never in a link or QR code.",
     "Bí mật: chỉ đưa cho người tham gia. Mật mã không bao giờ có trong liên kết hay mã QR."},
    {"ev_photos", "Photos", "Ảnh"},
    {"ev_pick", "Choose an event on the left, or create a new one.",
     "Chọn một sự kiện bên trái, hoặc tạo sự kiện mới."},
    {"ev_qr", "QR code", "Mã QR"},
    {"ev_qr_help", "Opens the short link. It never contains the passcode.",
     "Mở liên kết ngắn. Mã QR không bao giờ chứa mật mã."},
    {"ev_qr_saved", "Saved {0}", "Đã lưu {0}"},
    {"ev_read_only",
     "You can view this event but not change it (your role is viewer, or the organization is not yours to "
     "manage).",
     "Bạn có thể xem nhưng không thể thay đổi sự kiện này (vai trò của bạn là người xem, hoặc bạn không quản "
     "lý tổ chức này)."},
    {"ev_regen_code_text",
     "The old code, its short link and every QR code already printed or shared will stop working.",
     "Mã cũ, liên kết ngắn của mã và mọi mã QR đã in hoặc đã chia sẻ sẽ ngừng hoạt động."},
    {"ev_regen_code_title", "Make a new event code?", "Tạo mã sự kiện mới?"},
    {"ev_regen_pass_text", "The old passcode stops working. Send the new one to your participants.",
     "Mật mã cũ sẽ ngừng hoạt động. Hãy gửi mật mã mới cho người tham gia."},
    {"ev_regen_pass_title", "Make a new passcode?", "Tạo mật mã mới?"},
    {"ev_regenerate", "New code", "Mã mới"},
    {"ev_save_png", "Save PNG…", "Lưu PNG…"},
    {"ev_save_svg", "Save SVG…", "Lưu SVG…"},
    {"ev_saved", "Saved", "Đã lưu"},
    {"ev_set_cover", "Set as cover", "Đặt làm ảnh bìa"},
    {"ev_share", "Share", "Chia sẻ"},
    {"ev_share_help",
     "Private events are not listed publicly: share the code, the link or the QR code with your "
     "participants.",
     "Sự kiện riêng tư không được liệt kê công khai: hãy chia sẻ mã, liên kết hoặc mã QR với người tham "
     "gia."},
    {"ev_short_link", "Short link", "Liên kết ngắn"},
    {"ev_unavailable", "Event management is not available on this server yet (it needs a server update).",
     "Máy chủ này chưa hỗ trợ quản lý sự kiện (cần cập nhật máy chủ)."},
    {"ev_upload_image", "Upload…", "Tải lên…"},
    {"ev_vis_help",
     "Public: listed on Lumaro. Unlisted: only people with the link. Private: link plus the passcode.",
     "Công khai: hiển thị trên Lumaro. Không liệt kê: chỉ người có liên kết. Riêng tư: liên kết kèm mật mã."},
    {"ev_visibility", "Visibility", "Chế độ hiển thị"},
    {"ev_watermark", "Watermark", "Logo đóng dấu"},
    {"ev_wm_help",
     "PNG with transparency. Landscape and portrait photos can have their own. Applies to photos processed "
     "after the change.",
     "PNG có nền trong suốt. Ảnh ngang và ảnh dọc có thể có logo riêng. Áp dụng cho ảnh được xử lý sau khi "
     "thay đổi."},
    {"ev_wm_landscape", "Landscape…", "Ảnh ngang…"},
    {"ev_wm_needs_server",
     "This server cannot change opacity or position without a new image yet. Upload the image again to apply "
     "them.",
     "Máy chủ chưa hỗ trợ đổi độ đậm hoặc vị trí mà không tải ảnh mới. Hãy tải lại ảnh logo để áp dụng."},
    {"ev_wm_opacity", "Opacity", "Độ đậm"},
    {"ev_wm_portrait", "Portrait…", "Ảnh dọc…"},
    {"ev_wm_position", "Position", "Vị trí"},
    {"ev_wm_save", "Apply opacity and position", "Áp dụng độ đậm và vị trí"},
    {"ev_wm_style_help",
     "Apply changes them without uploading the image again. A new image is also saved with these values. "
     "Applies to photos processed after the change.",
     "Nút Áp dụng đổi độ đậm và vị trí mà không cần tải lại ảnh. Ảnh mới tải lên cũng được lưu với các giá "
     "trị "
     "này. Áp dụng cho ảnh được xử lý sau khi thay đổi."},
    {"event", "Event", "Sự kiện"},
    {"file_not_regular", "{0} is not a regular file", "{0} không phải là tệp thông thường"},
    {"file_too_large", "{0} is larger than {1} MB", "{0} lớn hơn {1} MB"},
    {"files_failed", "{0} failed", "{0} lỗi"},
    {"files_of", "{0} of {1} files", "{0} / {1} ảnh"},
    {"ignored", "{0} file(s) ignored (not JPG/PNG/WebP, empty or too large)",
     "{0} tệp bị bỏ qua (không phải JPG/PNG/WebP, rỗng hoặc quá lớn)"},
    {"in_queue", "{0} already in the queue", "{0} ảnh đã có trong hàng đợi"},
    {"known", "{0} already in the event, skipped", "{0} ảnh sự kiện đã có, đã bỏ qua"},
    {"language", "Language", "Ngôn ngữ"},
    {"limit", "Speed limit (Mbit/s, 0 = no limit)", "Giới hạn tốc độ (Mbit/s, 0 = không giới hạn)"},
    {"lock_not_file",
     "“{0}” is a folder or a link, not the lock file of Lumaro Uploader. Remove it or give it "
     "another name, then start Lumaro Uploader again.",
     "“{0}” là một thư mục hoặc một liên kết, không phải tệp khóa của Lumaro Uploader. "
     "Hãy xóa hoặc đổi tên nó, rồi mở lại Lumaro Uploader."},
    {"lock_unavailable",
     "The data folder “{0}” cannot be locked ({1}), so another copy of Lumaro Uploader could "
     "overwrite its queue. Make the folder writable, or set LRO_UPLOADER_DATA_DIR to a folder on a disk "
     "that supports file locks, then start again.",
     "Không thể khóa thư mục dữ liệu “{0}” ({1}), nên một bản Lumaro Uploader khác có thể "
     "ghi đè hàng đợi của nó. Hãy cho phép ghi vào thư mục, hoặc đặt LRO_UPLOADER_DATA_DIR "
     "thành một thư mục trên ổ đĩa hỗ trợ khóa tệp, rồi mở lại."},
    {"lvl_blocked", "Limit reached: photos are kept but not processed",
     "Hết hạn mức: ảnh được giữ nhưng chưa xử lý"},
    {"lvl_inactive", "Plan not active", "Gói chưa hoạt động"},
    {"lvl_ok", "OK", "Bình thường"},
    {"lvl_over", "Over the limit", "Vượt hạn mức"},
    {"lvl_warn", "Almost full", "Sắp đầy"},
    {"more", "+ {0} more", "+ {0} ảnh nữa"},
    {"n_errors", "{0} error(s)", "{0} lỗi"},
    {"n_pending", "{0} pending", "{0} đang xử lý"},
    {"n_photos", "{0} photos", "{0} ảnh"},
    {"need_login", "Enter your username and password", "Hãy nhập tên đăng nhập và mật khẩu"},
    {"none_event", "No events you can upload to", "Không có sự kiện nào bạn được tải lên"},
    {"nothing_added", "No photos found", "Không tìm thấy ảnh"},
    {"other_lang", "Tiếng Việt", "English"},
    {"parallel", "Files at the same time (1-6)", "Số ảnh tải cùng lúc (1-6)"},
    {"password", "Password", "Mật khẩu"},
    {"pause", "Pause", "Tạm dừng"},
    {"paused", "Paused", "Đã tạm dừng"},
    {"ph_all", "All photos", "Tất cả ảnh"},
    {"ph_bib", "Bib number", "Số BIB"},
    {"ph_delete_selected", "Delete selected", "Xóa ảnh đã chọn"},
    {"ph_delete_text", "{0} photo(s) will be removed from the event. This cannot be undone.",
     "{0} ảnh sẽ bị xóa khỏi sự kiện. Không thể hoàn tác."},
    {"ph_delete_title", "Delete photos?", "Xóa ảnh?"},
    {"ph_deleted", "{0} photo(s) deleted", "Đã xóa {0} ảnh"},
    {"ph_done", "Ready", "Đã xử lý"},
    {"ph_error", "Error", "Lỗi"},
    {"ph_filter", "Filter", "Lọc"},
    {"ph_more", "Load more", "Tải thêm"},
    {"ph_none", "No photos match.", "Không có ảnh phù hợp."},
    {"ph_ocr_pending", "Bib reading pending", "Đang chờ đọc BIB"},
    {"ph_pending", "Processing", "Đang xử lý"},
    {"ph_quota", "Over quota", "Vượt hạn mức"},
    {"ph_summary", "{0} of {1} photos shown · {2} selected", "Đang hiện {0} / {1} ảnh · đã chọn {2}"},
    {"photos", "Photos", "Ảnh"},
    {"pick_event", "Choose an event first", "Hãy chọn sự kiện trước"},
    {"plan_unlimited", "Unlimited photos", "Không giới hạn số ảnh"},
    {"plan_used", "{0} of {1} photos used", "Đã dùng {0} / {1} ảnh"},
    {"plan_waiting", "Waiting for approval", "Đang chờ duyệt"},
    {"queue_ids_used_up", "The queue cannot take more photos: its item numbers are used up",
     "Hàng đợi không thể nhận thêm ảnh: đã hết số thứ tự cho ảnh mới"},
    {"queued_before", "{0} file(s) from last time are waiting. They continue now.",
     "{0} ảnh từ lần trước đang chờ. Hệ thống tiếp tục tải ngay."},
    {"refresh", "Refresh", "Làm mới"},
    {"remaining", "{0} left", "còn {0}"},
    {"remove", "Remove", "Xóa"},
    {"resume", "Resume", "Tiếp tục"},
    {"retry", "Retry failed", "Thử lại ảnh lỗi"},
    {"save", "Save", "Lưu"},
    {"sent_of", "{0} of {1}", "{0} / {1}"},
    {"server", "Server", "Máy chủ"},
    {"settings", "Settings", "Cài đặt"},
    {"signed_out", "You were signed out. Sign in again to continue; your queue is kept.",
     "Bạn đã bị đăng xuất. Hãy đăng nhập lại để tiếp tục; hàng đợi vẫn được giữ."},
    {"signin", "Sign in", "Đăng nhập"},
    {"signin_sub", "Use the username and password of your organization.",
     "Dùng tên đăng nhập và mật khẩu của tổ chức bạn."},
    {"signin_title", "Sign in to upload photos", "Đăng nhập để tải ảnh lên"},
    {"signing", "Signing in…", "Đang đăng nhập…"},
    {"signout", "Sign out", "Đăng xuất"},
    {"st_done", "Done", "Xong"},
    {"st_failed", "Failed", "Lỗi"},
    {"st_queued", "Waiting", "Đang chờ"},
    {"st_skipped", "Already in the event", "Sự kiện đã có"},
    {"st_uploading", "Uploading", "Đang tải"},
    {"tab_events", "Events", "Sự kiện"},
    {"tab_upload", "Upload", "Tải ảnh"},
    {"task_failed", "background task failed", "tác vụ nền bị lỗi"},
    {"unusable_name", "The service's name \"{0}\" cannot be part of a web address, so nothing was sent",
     "Tên \"{0}\" do máy chủ đưa ra không thể dùng trong địa chỉ web nên chưa gửi gì"},
    {"username", "Username or email", "Tên đăng nhập hoặc email"},
    {"vis_private", "Private", "Riêng tư"},
    {"vis_public", "Public", "Công khai"},
    {"vis_unlisted", "Unlisted", "Không liệt kê"},
    {"waiting_approval", "Your organization is waiting for approval; uploads start after it is approved.",
     "Tổ chức của bạn đang chờ duyệt; có thể tải ảnh sau khi được duyệt."},
    {"wm_pos_bl", "Bottom left", "Góc dưới bên trái"},
    {"wm_pos_br", "Bottom right", "Góc dưới bên phải"},
    {"wm_pos_c", "Center", "Chính giữa"},
    {"wm_pos_tl", "Top left", "Góc trên bên trái"},
    {"wm_pos_tr", "Top right", "Góc trên bên phải"},
}};

// The lookup is a binary search and the record follows the table: keys strictly ascending.
constexpr bool keys_strictly_ascending() {
    // Begins at 1 because each key is compared with the one before it. The comparison is strict,
    // so a repeated key fails just like one out of place. string_view compares characters as
    // unsigned bytes, which is why all keys starting with "ph_" stand before "photos": "_" is 0x5F
    // and "o" is 0x6F.
    for (std::size_t i = 1; i < kTable.size(); ++i)
        if (!(kTable[i - 1].key < kTable[i].key)) return false;
    return true;
}
// Runs at compile time and costs nothing at start-up. It also notices missing rows: if
// kTranslationCount is larger than the number of rows written, the rest are filled with empty
// keys, and an empty key does not sort after the one before it. Too many rows are already an error
// in the array itself.
static_assert(keys_strictly_ascending(), "translation keys must be unique and in ascending byte order");

// The enum indexes the table: each enumerator must name the entry at its own position.
constexpr bool keys_match_the_enum() {
    // Takes each row number as an enumerator and compares the name of that enumerator with the key
    // in the row. Without this check, two exchanged enumerators would still compile, and the
    // window would show one text in place of the other.
    for (std::size_t i = 0; i < kTable.size(); ++i)
        if (kTable[i].key != text_key_name(static_cast<TextKey>(i))) return false;
    return true;
}
// A new row moves all rows after it: a key placed between "about" and "added" shifts "added" from
// 1 to 2, and the enumerators must shift with it before this builds again. The number of a text
// can therefore differ between builds, so it is not a lasting identifier; the key is the steadier
// name.
static_assert(keys_match_the_enum(), "text_key.h is out of date: rerun scripts/dev/gen_strings.py");

}  // namespace

// Gives the key of row i, counted from 0: 0 gives "about" and 1 gives "added". Past the last row
// it gives an empty view instead of reading outside the table. No row has an empty key, so a
// caller can walk the rows upwards and stop at the first empty result.
std::string_view translation_key(std::size_t i) {
    return i < kTable.size() ? kTable[i].key : std::string_view{};
}

// Gives the text of row i in one language, with placeholders such as {0} left as they are. The
// result views static data, so it may be kept without a copy. It need not end in a zero byte,
// since the joined help texts have none: pass its size along, as qs does, and do not treat data()
// as a C string.
std::string_view translation_text(std::size_t i, Language lang) {
    // Indexing a std::array is not checked, so the range test has to come before the row is read.
    if (i >= kTable.size()) return {};
    // Language is a plain byte, so it can hold values other than the two constants. Any value but
    // kEnglish selects Vietnamese, the same choice format_unsigned_count makes for its separator,
    // so texts and numbers stay in one language.
    return lang == kEnglish ? kTable[i].en : kTable[i].vi;
}

// Goes straight from the enumerator to its row, with no search by key. That is right only because
// the build fails unless the enum and the table agree row by row. A text that has placeholders
// needs trf, as this returns them unfilled.
std::string_view tr(Language lang, TextKey key) {
    return translation_text(text_key_index(key), lang);
}

// Fills a copy of the text, one argument after the other, with args[i] replacing {i}. In English,
// files_of with "3" and "10" goes from "{0} of {1} files" to "3 of {1} files" and then to "3 of 10
// files". Because placeholders are numbered, a translation may put them in another order than the
// English text. Counts are not compared: an argument without a placeholder is left out of the
// result, and a placeholder without an argument stays in it as written.
std::string trf(Language lang, TextKey key, const std::vector<std::string>& args) {
    std::string text(tr(lang, key));
    for (std::size_t i = 0; i < args.size(); ++i) {
        // An index of 64 bits has at most 20 digits, so the conversion fits and its error code
        // needs no check.
        char digits[24];
        auto [end, ec] = std::to_chars(digits, digits + sizeof digits, i);
        (void)ec;
        // The braces belong to the search text, so looking for {1} does not match the start of
        // {10}.
        std::string placeholder = "{";
        // to_chars writes no terminating zero, so the digits are taken as the range up to end and
        // not as a C string.
        placeholder.append(digits, end);
        placeholder += '}';
        // Resume after the inserted argument: one that holds this very placeholder is not expanded again.
        for (std::size_t pos = text.find(placeholder); pos != std::string::npos;
             pos = text.find(placeholder, pos + args[i].size())) {
            // The argument may be longer or shorter than the placeholder, so the search position
            // moves by the length of the argument: with "12" put in at 0, it goes on at 2. An
            // empty argument does not move it, but the placeholder is gone and the text is
            // shorter, so the loop still ends. A placeholder used twice in one text is filled both
            // times.
            text.replace(pos, placeholder.size(), args[i]);
        }
    }
    return text;
}

}  // namespace lro
