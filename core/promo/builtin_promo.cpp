// The built-in promotion entries: the maker's products, shown when no verified list is cached.
#include "core/promo/promo_config.hpp"

namespace vessa::promo {

namespace {

PromoItem builtin_entry(std::string id, std::string name, std::string url, std::map<std::string, std::string> pitch)
{
    PromoItem item;
    item.icon = id;
    item.id = std::move(id);
    item.name = std::move(name);
    item.url = std::move(url);
    item.pitch = std::move(pitch);
    return item;
}

} // namespace

std::vector<PromoItem> builtin_promo_items()
{
    std::vector<PromoItem> items;
    items.push_back(builtin_entry("quillet", "Quillet", "https://tavrin.app/quillet", {
        {"en", "Quick notes that stay on your device."},
        {"de", "Schnelle Notizen, die auf Ihrem Gerät bleiben."},
        {"fa", "یادداشت‌های سریع که روی دستگاه خودتان می‌مانند."},
        {"ar", "ملاحظات سريعة تبقى على جهازك."},
        {"zh", "快速笔记，只保存在你的设备上。"},
        {"ru", "Быстрые заметки, которые остаются на вашем устройстве."},
        {"es", "Notas rápidas que se quedan en tu dispositivo."},
        {"tr", "Cihazınızda kalan hızlı notlar."},
        {"fr", "Des notes rapides qui restent sur votre appareil."},
        {"pt", "Notas rápidas que ficam no seu dispositivo."},
        {"id", "Catatan cepat yang tetap di perangkat Anda."},
        {"vi", "Ghi chú nhanh, chỉ lưu trên thiết bị của bạn."},
        {"hi", "झटपट नोट्स जो आपके डिवाइस पर ही रहते हैं।"},
        {"ur", "فوری نوٹس جو آپ کے آلے پر ہی رہتے ہیں۔"},
        {"uk", "Швидкі нотатки, що залишаються на вашому пристрої."},
    }));
    items.push_back(builtin_entry("pacefold", "Pacefold", "https://tavrin.app/pacefold", {
        {"en", "A calm tracker for daily habits."},
        {"de", "Ein ruhiger Begleiter für tägliche Gewohnheiten."},
        {"fa", "همراهی آرام برای عادت‌های روزانه."},
    }));
    items.push_back(builtin_entry("verrow", "Verrow", "https://tavrin.app/verrow", {
        {"en", "Send files between your own devices, directly."},
        {"de", "Dateien direkt zwischen Ihren Geräten senden."},
        {"fa", "ارسال مستقیم فایل بین دستگاه‌های خودتان."},
        {"ar", "أرسل الملفات مباشرة بين أجهزتك."},
        {"zh", "在你自己的设备之间直接传文件。"},
        {"ru", "Передавайте файлы напрямую между своими устройствами."},
        {"es", "Envía archivos directamente entre tus dispositivos."},
        {"tr", "Dosyaları kendi cihazlarınız arasında doğrudan gönderin."},
        {"fr", "Envoyez des fichiers directement entre vos appareils."},
        {"pt", "Envie arquivos diretamente entre seus dispositivos."},
        {"id", "Kirim berkas langsung antar perangkat Anda."},
        {"vi", "Gửi tệp trực tiếp giữa các thiết bị của bạn."},
        {"hi", "अपने डिवाइसों के बीच सीधे फ़ाइलें भेजें।"},
        {"ur", "اپنے آلات کے درمیان براہِ راست فائلیں بھیجیں۔"},
        {"uk", "Надсилайте файли напряму між своїми пристроями."},
    }));
    items.push_back(builtin_entry("tallymoss", "Tallymoss", "https://tavrin.app/tallymoss", {
        {"en", "Simple budgets, no account needed."},
        {"de", "Einfache Budgets, ganz ohne Konto."},
        {"fa", "بودجه‌بندی ساده، بدون نیاز به حساب کاربری."},
        {"ar", "ميزانيات بسيطة دون الحاجة إلى حساب."},
        {"zh", "简单记账，无需注册账号。"},
        {"ru", "Простой бюджет без регистрации."},
        {"es", "Presupuestos sencillos, sin necesidad de cuenta."},
        {"tr", "Hesap gerektirmeyen basit bütçeler."},
        {"fr", "Des budgets simples, sans compte."},
        {"pt", "Orçamentos simples, sem precisar de conta."},
        {"id", "Anggaran sederhana tanpa perlu akun."},
        {"vi", "Quản lý ngân sách đơn giản, không cần tài khoản."},
        {"hi", "आसान बजट, खाते की ज़रूरत नहीं।"},
        {"ur", "آسان بجٹ، اکاؤنٹ کی ضرورت نہیں۔"},
        {"uk", "Простий бюджет без облікового запису."},
    }));
    items.push_back(builtin_entry("vessa", "Vessa", "https://vessa.app", {
        {"en", "See what is wrong with your connection."},
        {"de", "Sehen Sie, was mit Ihrer Verbindung nicht stimmt."},
        {"fa", "ببینید اتصال اینترنت شما چه مشکلی دارد."},
        {"ar", "اعرف ما المشكلة في اتصالك."},
        {"zh", "看清你的网络连接出了什么问题。"},
        {"ru", "Узнайте, что не так с вашим подключением."},
        {"es", "Descubre qué falla en tu conexión."},
        {"tr", "Bağlantınızdaki sorunu görün."},
        {"fr", "Voyez ce qui ne va pas avec votre connexion."},
        {"pt", "Veja o que há de errado com sua conexão."},
        {"id", "Lihat apa yang salah dengan koneksi Anda."},
        {"vi", "Xem kết nối của bạn đang gặp vấn đề gì."},
        {"hi", "देखें कि आपके कनेक्शन में क्या गड़बड़ है।"},
        {"ur", "دیکھیں کہ آپ کے کنکشن میں کیا خرابی ہے۔"},
        {"uk", "Дізнайтеся, що не так із вашим з’єднанням."},
    }));
    items.push_back(builtin_entry("kestrelin", "Kestrelin", "https://kestrelin.app", {
        {"en", "Find out which websites your network blocks."},
        {"de", "Finden Sie heraus, welche Websites Ihr Netz sperrt."},
        {"fa", "بفهمید شبکه شما کدام وب‌سایت‌ها را مسدود می‌کند."},
        {"ar", "اكتشف المواقع التي تحجبها شبكتك."},
        {"zh", "查出你的网络屏蔽了哪些网站。"},
        {"ru", "Узнайте, какие сайты блокирует ваша сеть."},
        {"es", "Descubre qué sitios web bloquea tu red."},
        {"tr", "Ağınızın hangi siteleri engellediğini öğrenin."},
        {"fr", "Découvrez quels sites votre réseau bloque."},
        {"pt", "Descubra quais sites a sua rede bloqueia."},
        {"id", "Cari tahu situs mana yang diblokir jaringan Anda."},
        {"vi", "Tìm hiểu mạng của bạn chặn những trang web nào."},
        {"hi", "जानें कि आपका नेटवर्क कौन-सी वेबसाइटें रोकता है।"},
        {"ur", "جانیں کہ آپ کا نیٹ ورک کون سی ویب سائٹس بلاک کرتا ہے۔"},
        {"uk", "Дізнайтеся, які сайти блокує ваша мережа."},
    }));
    return items;
}

} // namespace vessa::promo
