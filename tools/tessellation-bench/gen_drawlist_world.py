#!/usr/bin/env python3
"""Generates drawlist_world.json, the recorded draw list of the world-map scene.

Run from the repository root:

    python3 tools/tessellation-bench/gen_drawlist_world.py > tools/tessellation-bench/drawlist_world.json

Python 3 standard library only. The random generator is seeded with a fixed value and no set or
hash order is ever iterated, so every run writes the same bytes.

The scene is a world map painted in five frames at different canvas sizes and label scales, the
way the tessellation benchmark records a window being resized:
  - coastlines (Line) and land fills (ConvexPolygon, convex hulls of the coastlines),
  - country borders and rivers (Line), lakes (ConvexPolygon),
  - a 10-degree graticule, split into 5-degree LineSegments,
  - cities (Circle), legend and label boxes (Rect), map tiles (Image),
  - labels (Text, RotatedText, TextWrapped): place names in their English and native forms.
The operations use both body shapes (object and array), and the nested records both of theirs,
as the recorder's compact and verbose modes write them.
"""

import hashlib
import json
import math
import random
import sys

SEED = 20240611

# --- place data --------------------------------------------------------------------------------

# English name | native name (empty when the same) | longitude | latitude | rank (1 capital, 2 big, 3 other)
CITIES = """\
Tokyo|東京|139.6917|35.6895|1
Osaka|大阪|135.5023|34.6937|2
Sapporo|札幌|141.3545|43.0621|3
Beijing|北京|116.4074|39.9042|1
Shanghai|上海|121.4737|31.2304|2
Guangzhou|广州|113.2644|23.1291|2
Chengdu|成都|104.0665|30.5723|3
Hong Kong|香港|114.1694|22.3193|2
Taipei|臺北|121.5654|25.0330|1
Seoul|서울|126.9780|37.5665|1
Busan|부산|129.0756|35.1796|3
Pyongyang|평양|125.7625|39.0392|1
Ulaanbaatar|Улаанбаатар|106.9057|47.8864|1
Moscow|Москва|37.6173|55.7558|1
Saint Petersburg|Санкт-Петербург|30.3351|59.9343|2
Novosibirsk|Новосибирск|82.9346|55.0084|3
Yekaterinburg|Екатеринбург|60.6057|56.8389|3
Irkutsk|Иркутск|104.2964|52.2870|3
Yakutsk|Якутск|129.7331|62.0355|3
Vladivostok|Владивосток|131.8869|43.1198|3
Kyiv|Київ|30.5234|50.4501|1
Odesa|Одеса|30.7233|46.4825|3
Minsk|Мінск|27.5615|53.9045|1
Warsaw|Warszawa|21.0122|52.2297|1
Kraków||19.9450|50.0647|3
Łódź||19.4560|51.7592|3
Prague|Praha|14.4378|50.0755|1
Vienna|Wien|16.3738|48.2082|1
Budapest||19.0402|47.4979|1
Bratislava||17.1077|48.1486|1
Ljubljana||14.5058|46.0569|1
Zagreb||15.9819|45.8150|1
Belgrade|Београд|20.4489|44.7866|1
Sofia|София|23.3219|42.6977|1
Bucharest|București|26.1025|44.4268|1
Chișinău||28.8638|47.0105|1
Skopje|Скопје|21.4254|41.9981|1
Tirana|Tiranë|19.8187|41.3275|1
Sarajevo||18.4131|43.8563|1
Podgorica|Подгорица|19.2594|42.4304|1
Athens|Αθήνα|23.7275|37.9838|1
Thessaloniki|Θεσσαλονίκη|22.9444|40.6401|3
Nicosia|Λευκωσία|33.3823|35.1856|1
Istanbul|İstanbul|28.9784|41.0082|2
Ankara||32.8597|39.9334|1
İzmir||27.1428|38.4237|3
Tbilisi|თბილისი|44.7930|41.7151|1
Yerevan|Երևան|44.5152|40.1872|1
Baku|Bakı|49.8671|40.4093|1
Berlin||13.4050|52.5200|1
Hamburg||9.9937|53.5511|3
München||11.5820|48.1351|3
Köln||6.9603|50.9375|3
Zürich||8.5417|47.3769|3
Genève||6.1432|46.2044|3
Bern||7.4474|46.9480|1
Paris||2.3522|48.8566|1
Marseille||5.3698|43.2965|3
Lyon||4.8357|45.7640|3
Brussels|Bruxelles / Brussel|4.3517|50.8503|1
Amsterdam||4.9041|52.3676|1
Luxembourg|Lëtzebuerg|6.1296|49.8153|1
London||-0.1276|51.5072|1
Edinburgh|Dùn Èideann|-3.1883|55.9533|3
Cardiff|Caerdydd|-3.1791|51.4816|3
Dublin|Baile Átha Cliath|-6.2603|53.3498|1
Reykjavík||-21.8174|64.1265|1
Oslo||10.7522|59.9139|1
Stockholm||18.0686|59.3293|1
Göteborg||11.9746|57.7089|3
Malmö||13.0038|55.6050|3
Copenhagen|København|12.5683|55.6761|1
Helsinki|Helsingfors|24.9384|60.1699|1
Tallinn||24.7536|59.4370|1
Riga|Rīga|24.1052|56.9496|1
Vilnius||25.2797|54.6872|1
Lisbon|Lisboa|-9.1393|38.7223|1
Porto||-8.6291|41.1579|3
Madrid||-3.7038|40.4168|1
Barcelona||2.1734|41.3851|2
Sevilla||-5.9845|37.3891|3
Rome|Roma|12.4964|41.9028|1
Milan|Milano|9.1900|45.4642|2
Naples|Napoli|14.2681|40.8518|3
Valletta||14.5146|35.8989|1
Cairo|القاهرة|31.2357|30.0444|1
Alexandria|الإسكندرية|29.9187|31.2001|3
Khartoum|الخرطوم|32.5599|15.5007|1
Addis Ababa|አዲስ አበባ|38.7578|9.0054|1
Nairobi||36.8219|-1.2921|1
Dar es Salaam||39.2083|-6.7924|2
Kinshasa||15.2663|-4.4419|1
Lagos||3.3792|6.5244|2
Abuja||7.3986|9.0765|1
Accra||-0.1870|5.6037|1
Dakar||-17.4677|14.7167|1
Bamako||-8.0029|12.6392|1
Casablanca|الدار البيضاء|-7.5898|33.5731|2
Marrakesh|ⵎⵕⵕⴰⴽⵛ|-7.9811|31.6295|3
Algiers|الجزائر|3.0588|36.7538|1
Tunis|تونس|10.1815|36.8065|1
Tripoli|طرابلس|13.1913|32.8872|1
Luanda||13.2344|-8.8390|1
Johannesburg||28.0473|-26.2041|2
Cape Town|Kaapstad|18.4241|-33.9249|2
Antananarivo||47.5079|-18.8792|1
Beirut|بيروت|35.5018|33.8938|1
Damascus|دمشق|36.2765|33.5138|1
Jerusalem|ירושלים|35.2137|31.7683|2
Tel Aviv|תל אביב-יפו|34.7818|32.0853|2
Amman|عمّان|35.9106|31.9539|1
Baghdad|بغداد|44.3661|33.3152|1
Riyadh|الرياض|46.6753|24.7136|1
Jeddah|جدة|39.1925|21.4858|3
Mecca|مكة|39.8579|21.3891|3
Doha|الدوحة|51.5310|25.2854|1
Dubai|دبي|55.2708|25.2048|2
Muscat|مسقط|58.3829|23.5880|1
Sana'a|صنعاء|44.1910|15.3694|1
Tehran|تهران|51.3890|35.6892|1
Kabul|کابل|69.2075|34.5553|1
Tashkent|Toshkent|69.2401|41.2995|1
Almaty|Алматы|76.8512|43.2220|2
Astana|Астана|71.4491|51.1694|1
Bishkek|Бишкек|74.5698|42.8746|1
Dushanbe|Душанбе|68.7870|38.5598|1
Islamabad|اسلام آباد|73.0479|33.6844|1
Karachi|کراچی|67.0011|24.8607|2
Lahore|لاہور|74.3587|31.5204|2
Delhi|दिल्ली|77.1025|28.7041|1
Mumbai|मुंबई|72.8777|19.0760|2
Kolkata|কলকাতা|88.3639|22.5726|2
Chennai|சென்னை|80.2707|13.0827|2
Bengaluru|ಬೆಂಗಳೂರು|77.5946|12.9716|2
Hyderabad|హైదరాబాదు|78.4867|17.3850|3
Ahmedabad|અમદાવાદ|72.5714|23.0225|3
Amritsar|ਅੰਮ੍ਰਿਤਸਰ|74.8723|31.6340|3
Thiruvananthapuram|തിരുവനന്തപുരം|76.9366|8.5241|3
Kathmandu|काठमाडौं|85.3240|27.7172|1
Thimphu|ཐིམ་ཕུ|89.6386|27.4728|1
Lhasa|ལྷ་ས|91.1409|29.6500|3
Dhaka|ঢাকা|90.4125|23.8103|1
Colombo|කොළඹ|79.8612|6.9271|2
Malé|މާލެ|73.5093|4.1755|1
Yangon|ရန်ကုန်|96.1951|16.8661|2
Bangkok|กรุงเทพมหานคร|100.5018|13.7563|1
Vientiane|ວຽງຈັນ|102.6331|17.9757|1
Phnom Penh|ភ្នំពេញ|104.9282|11.5564|1
Hanoi|Hà Nội|105.8342|21.0278|1
Ho Chi Minh City|Thành phố Hồ Chí Minh|106.6297|10.8231|2
Kuala Lumpur||101.6869|3.1390|1
Singapore|新加坡|103.8198|1.3521|1
Jakarta||106.8456|-6.2088|1
Manila|Maynila|120.9842|14.5995|1
Sydney||151.2093|-33.8688|2
Melbourne||144.9631|-37.8136|2
Perth||115.8605|-31.9505|3
Canberra||149.1300|-35.2809|1
Auckland|Tāmaki Makaurau|174.7633|-36.8485|2
Wellington|Te Whanganui-a-Tara|174.7762|-41.2865|1
Suva||178.4419|-18.1416|1
Honolulu||-157.8583|21.3069|3
Anchorage||-149.9003|61.2181|3
Vancouver||-123.1207|49.2827|2
Seattle||-122.3321|47.6062|3
San Francisco||-122.4194|37.7749|2
Los Angeles||-118.2437|34.0522|2
Denver||-104.9903|39.7392|3
Chicago||-87.6298|41.8781|2
Toronto||-79.3832|43.6532|2
Ottawa||-75.6972|45.4215|1
Montréal||-73.5673|45.5017|2
Québec||-71.2082|46.8139|3
New York||-74.0060|40.7128|2
Washington, D.C.||-77.0369|38.9072|1
Miami||-80.1918|25.7617|3
Houston||-95.3698|29.7604|3
Mexico City|Ciudad de México|-99.1332|19.4326|1
Guadalajara||-103.3496|20.6597|3
Guatemala City|Ciudad de Guatemala|-90.5069|14.6349|1
San José||-84.0907|9.9281|1
Panama City|Panamá|-79.5199|8.9824|1
Havana|La Habana|-82.3666|23.1136|1
Santo Domingo||-69.9312|18.4861|1
Port-au-Prince|Pòtoprens|-72.3074|18.5944|1
Bogotá||-74.0721|4.7110|1
Medellín||-75.5812|6.2442|3
Caracas||-66.9036|10.4806|1
Quito||-78.4678|-0.1807|1
Lima||-77.0428|-12.0464|1
La Paz|Chuqiyapu|-68.1193|-16.4897|1
Asunción|Paraguay|-57.5759|-25.2637|1
Santiago||-70.6693|-33.4489|1
Buenos Aires||-58.3816|-34.6037|1
Montevideo||-56.1645|-34.9011|1
São Paulo||-46.6333|-23.5505|2
Rio de Janeiro||-43.1729|-22.9068|2
Brasília||-47.8825|-15.7942|1
Manaus||-60.0217|-3.1190|3
Nuuk|Godthåb|-51.7216|64.1814|1
"""

# English name | longitude | latitude | label size class (0 small .. 2 large)
COUNTRIES = """\
Canada|-105|60|2
United States|-100|40|2
Mexico|-102|24|1
Greenland|-42|72|1
Brazil|-53|-10|2
Argentina|-65|-35|1
Chile|-71|-30|0
Peru|-75|-9|1
Colombia|-73|4|1
Venezuela|-66|7|1
Bolivia|-64|-17|1
Paraguay|-58|-23|0
Uruguay|-56|-33|0
Ecuador|-78|-1|0
Cuba|-79|22|0
Iceland|-19|65|0
Norway|9|62|1
Sweden|16|63|1
Finland|26|64|1
United Kingdom|-2|54|1
Ireland|-8|53|0
France|2|47|1
Spain|-4|40|1
Portugal|-8|39.5|0
Germany|10|51|1
Poland|19|52|1
Italy|12.5|42.5|1
Greece|22|39|0
Türkiye|35|39|1
Ukraine|31|49|1
Belarus|28|53.5|0
Romania|25|46|0
Russia|95|62|2
Kazakhstan|67|48|1
Mongolia|103|47|1
China|104|35|2
Japan|138|36|1
South Korea|128|36|0
North Korea|127|40|0
India|79|22|2
Pakistan|69|30|1
Afghanistan|66|34|0
Iran|53|32|1
Iraq|44|33|0
Saudi Arabia|45|24|1
Yemen|48|15.5|0
Oman|57|21|0
Egypt|30|26|1
Libya|17|27|1
Algeria|3|28|1
Morocco|-6|32|0
Mali|-2|17|1
Niger|8|17|1
Chad|19|15|1
Sudan|30|15|1
Ethiopia|40|9|1
Nigeria|8|9|1
Kenya|38|0.5|0
Tanzania|35|-6|1
Angola|18|-12|1
Namibia|17|-22|0
South Africa|24|-29|1
Madagascar|47|-19|0
Mozambique|35|-18|0
Thailand|101|15|0
Vietnam|106|16|0
Myanmar|96|21|0
Indonesia|115|-2|1
Philippines|122|12|0
Malaysia|110|3|0
Australia|134|-25|2
New Zealand|172|-41|0
Papua New Guinea|145|-6|0
Antarctica|0|-82|2
"""

# Names that the map writes on two lines, as the cartographer split them by hand.
SPLIT_NAMES = [
    "Democratic Republic\nof the Congo",
    "Central African\nRepublic",
    "Bosnia and\nHerzegovina",
    "United Arab\nEmirates",
    "Dominican\nRepublic",
    "Trinidad and\nTobago",
    "Papua New\nGuinea",
    "Equatorial\nGuinea",
    "Saint Kitts\nand Nevis",
    "Antigua and\nBarbuda",
]

# Oceans and seas: name | longitude | latitude | wrap width or 0 | angle in degrees
WATERS = """\
Pacific Ocean|-150|5|0|0
Pacific Ocean|165|10|0|0
Atlantic Ocean|-35|25|0|-8
Indian Ocean|80|-25|0|0
Arctic Ocean|0|85|0|0
Southern Ocean|60|-62|0|0
Mediterranean Sea|18|35|90|0
Caribbean Sea|-75|15|0|-5
Gulf of Mexico|-90|25|70|0
South China Sea|114|13|70|0
East China Sea|126|29|60|0
Philippine Sea|132|20|0|0
Sea of Japan|135|40|50|30
Yellow Sea|123|35.5|0|0
Sea of Okhotsk|149|54|60|0
Bering Sea|-178|58|0|0
Gulf of Alaska|-146|57|0|0
Bay of Bengal|88|15|60|0
Arabian Sea|64|15|0|0
Andaman Sea|96|10|0|-70
Java Sea|110|-5|0|0
Timor Sea|127|-11|0|0
Coral Sea|155|-17|0|0
Tasman Sea|160|-38|0|0
Great Australian Bight|131|-36|80|0
Red Sea|38.5|20|0|-60
Persian Gulf|51|27|0|-30
Black Sea|34|43|0|0
Caspian Sea|51|42|50|-80
Baltic Sea|19|57|0|45
North Sea|3|56|0|0
Norwegian Sea|2|68|0|0
Barents Sea|40|74|0|0
Kara Sea|70|76|0|0
Laptev Sea|126|76|0|0
Hudson Bay|-86|60|0|0
Labrador Sea|-55|58|0|0
Sargasso Sea|-60|30|0|0
Gulf of Guinea|3|2|0|0
Mozambique Channel|41|-18|0|-75
Weddell Sea|-45|-72|0|0
Ross Sea|-175|-75|0|0
"""

# Rivers: label | longitude and latitude of the label | angle in degrees | start lon lat | end lon lat
RIVERS = """\
Nile|31.5|24|-85|33|3|30.5|31.5
Amazon|-60|-2.5|-5|-73|-4|-50|0
Amazonas|-66|-3.5|-8|-73|-4|-50|0
Yangtze|112|30.5|10|91|33|121.5|31.5
长江|106|29.5|-5|91|33|121.5|31.5
Mississippi|-91|34|-80|-95|47|-89.5|29
Volga|46|50|-60|33|57|48|46
Волга|44|55|5|33|57|48|46
Danube|20|45|-20|8|48|29.5|45
Donau|14|48.2|-5|8|48|29.5|45
Dunărea|25|43.8|10|8|48|29.5|45
Дунав|24|43.6|5|8|48|29.5|45
Rhein|7.6|50.5|-60|9.5|46.5|4|52
Ganges|84|25.5|-15|78|31|90|22
गंगा|81|26.5|-20|78|31|90|22
Mekong|105|16|-70|94|33|106.5|10
Congo|18|-1|45|26|-8|12.5|-6
Niger|0|16|30|-10|9|6|4.5
Zambezi|30|-16|10|22|-12|36|-18.5
Ob|67|62|-80|86|52|69|67
Обь|80|56|40|86|52|69|67
Yenisei|88|64|-85|93|51|86|72
Енисей|90|58|-70|93|51|86|72
Lena|124|62|-45|106|54|127|73
Лена|112|58|30|106|54|127|73
Amur|133|49|-30|121|53|141|53
Амур|128|51|-20|121|53|141|53
Huang He|110|37|-10|96|35|118|37.5
黄河|104|36|20|96|35|118|37.5
Indus|70|28|60|80|32|67.5|24
سندھ|71|30|55|80|32|67.5|24
Euphrates|42|34.5|-30|38.5|39|47.5|30.5
الفرات|40|36|-35|38.5|39|47.5|30.5
Tigris|44|35.5|-50|40|38|47.5|30.5
دجلة|45.5|33|-45|40|38|47.5|30.5
Paraná|-59|-28|-70|-48|-19|-58.5|-34
Orinoco|-66|7.5|-10|-64|3|-61|8.5
Mackenzie|-124|64|-45|-117|61|-135|69
Yukon|-155|63|-10|-134|60|-165|62.5
St. Lawrence|-70|48|30|-76|44|-65|49.5
Saint-Laurent|-72|47|30|-76|44|-65|49.5
Dnipro|33|48|-60|33|55|32|46.5
Дніпро|31|50|-75|33|55|32|46.5
Wisła|19.5|52.5|-80|19|49.5|19|54.5
Elbe|11.5|53|-45|15.5|50.5|9|54
Loire|1|47.4|0|4|45|-2|47.3
Rhône|4.8|44.5|-85|6|46.5|4.8|43.3
Ebro|-0.5|41.5|-35|-4|43|0.9|40.7
Tajo|-5|39.8|0|-2|40.5|-9.3|38.7
Tejo|-8|39.3|-10|-2|40.5|-9.3|38.7
Po|10.5|45|0|7.5|44.7|12.5|45
Murray|141|-34.5|0|148|-36.5|139|-35.5
Irrawaddy|95|20|-80|97.5|28|95|16
ဧရာဝတီ|95.5|22|-80|97.5|28|95|16
Brahmaputra|92|26.5|0|82|30|90|22.5
Salween|98|22|-75|92|32|97.5|16.5
Orange|20|-29|10|29|-29.5|16.5|-28.6
Limpopo|30|-22.5|-15|27|-25|33.5|-25
Senegal|-13|15.5|20|-10|13|-16.5|16
"""

# Mountain ranges: label | longitude | latitude | angle in degrees
RANGES = """\
Himalaya|84|28.5|-18
हिमालय|86|27.6|-18
Andes|-69|-22|-82
Cordillera de los Andes|-71|-35|-85
Alps|10|46.5|10
Alpen|12|47.2|8
Alpes|6.5|45.2|-40
Rocky Mountains|-112|46|-55
Ural Mountains|59|58|-88
Уральские горы|60|62|-88
Atlas|-4|32.5|25
ⴰⴷⵔⴰⵔ ⵏ ⵡⴰⵟⵍⴰⵙ|-3|31.5|25
Caucasus|44|43|-15
Кавказ|43|42.5|-15
Carpathians|24|47.5|-50
Pyrenees|0.5|42.7|-5
Pirineos|-0.5|42.4|-5
Tian Shan|80|42|-5
天山|82|43|-5
Hindu Kush|70|35.5|25
Karakoram|76.5|35.8|-20
Zagros|49|32|-40
Great Dividing Range|148|-28|-75
Appalachians|-80|38|45
Drakensberg|29.5|-29|60
Kunlun Shan|85|36|0
昆仑山|88|35.5|0
Altai|88|49|-30
Алтай|86|50|-30
Skanderna|15|65|55
Sierra Madre Occidental|-105|25|-55
"""

# Peaks, written with the triangle the map uses for a summit.
PEAKS = """\
▲ Mount Everest 8849 m|86.925|27.988
▲ 珠穆朗玛峰|86.925|27.6
▲ K2 8611 m|76.513|35.881
▲ Aconcagua 6961 m|-70.011|-32.653
▲ Denali 6190 m|-151.007|63.069
▲ Kilimanjaro 5895 m|37.355|-3.067
▲ Эльбрус 5642 m|42.439|43.355
▲ Mont Blanc 4808 m|6.865|45.833
▲ 富士山 3776 m|138.727|35.361
▲ Ojos del Salado 6893 m|-68.541|-27.109
▲ Puncak Jaya 4884 m|137.158|-4.078
▲ Vinson Massif 4892 m|-85.617|-78.525
▲ Olympus Όλυμπος 2918 m|22.358|40.085
"""

LEGEND = [
    ("Legend", 14.0),
    ("● Capital city", 10.0),
    ("• City over one million", 10.0),
    ("◦ Other city", 10.0),
    ("— International border", 10.0),
    ("┅ Disputed border", 10.0),
    ("〰 River", 10.0),
    ("▲ Summit", 10.0),
    ("🌊 Ocean", 10.0),
    ("🏙️ Metropolitan area", 10.0),
    ("✈️ Major airport", 10.0),
    ("⚓ Port", 10.0),
    ("🌋 Active volcano", 10.0),
    ("🏔️ Glacier", 10.0),
    ("👩‍🔬 Research station", 10.0),
    ("🇦🇶 Antarctic Treaty area", 10.0),
    ("Σ Population: 8 045 311 447", 9.0),
    ("Ø Elevation ± 10 m", 9.0),
]

LEGEND_NOTES = [
    "Boundaries shown are not necessarily authoritative; disputed areas are drawn with a dashed line.",
    "Place names are given in English and, where it differs, in the local script.",
    "Elevations in metres above mean sea level; depths in metres below it.",
    "Названия приводятся на языке страны; Ονόματα στη γλώσσα της χώρας.",
]

ATTRIBUTION = [
    "Map data: public domain vector outlines\nTiles: rendered in-house\n",
    "© 2024 cartography team · scale 1:50 000 000 at the equator",
    "Projection: equirectangular (plate carrée)\r\nDatum: WGS 84",
]

# Blank labels that the map's label pass paints: placeholders, spacers and padded cells.
BLANKS = ["", " ", "   ", "\u3000", "\u3000\u3000", "\t", " \n", "\n", "\u00a0"]

FAMILY_FOR_SCRIPT = [
    # (first code point, last code point, family name)
    (0x0590, 0x05FF, "Noto Sans Hebrew"),
    (0x0600, 0x06FF, "Noto Naskh Arabic"),
    (0x0780, 0x07BF, "Noto Sans Thaana"),
    (0x0900, 0x0DFF, "Noto Sans Devanagari"),
    (0x0E00, 0x0EFF, "Noto Sans Thai"),
    (0x0F00, 0x0FFF, "Noto Serif Tibetan"),
    (0x1000, 0x109F, "Noto Sans Myanmar"),
    (0x10A0, 0x10FF, "Noto Sans Georgian"),
    (0x1200, 0x137F, "Noto Sans Ethiopic"),
    (0x1780, 0x17FF, "Noto Sans Khmer"),
    (0x2D30, 0x2D7F, "Noto Sans Tifinagh"),
    (0x3000, 0x9FFF, "Noto Sans CJK SC"),
    (0xAC00, 0xD7AF, "Noto Sans CJK KR"),
]

# Five frames: canvas width in points, label scale, and the recorder's shape preference
# (the probability of the object shape; the compact recorder writes arrays).
FRAMES = [
    (1024.0, 1.0, 0.85),
    (1280.0, 1.125, 0.6),
    (1440.0, 1.25, 0.3),
    (1024.0, 1.0, 0.1),
    (1920.0, 1.5, 0.5),
]

# Coarse continent and island outlines (longitude, latitude), refined below into coastlines.
OUTLINES = {
    "north_america": [(-168, 66), (-156, 71), (-128, 70), (-95, 72), (-80, 63), (-64, 60), (-56, 52),
                      (-66, 44), (-76, 35), (-81, 25), (-84, 30), (-97, 27), (-97, 19), (-87, 21),
                      (-88, 14), (-79, 8), (-86, 12), (-105, 20), (-112, 31), (-117, 33), (-124, 42),
                      (-124, 49), (-135, 58), (-152, 59), (-165, 61)],
    "south_america": [(-79, 9), (-72, 12), (-60, 10), (-50, 0), (-35, -6), (-39, -14), (-48, -26),
                      (-58, -35), (-65, -42), (-68, -54), (-74, -52), (-73, -40), (-71, -28),
                      (-70, -18), (-77, -12), (-81, -5), (-80, 1)],
    "eurasia": [(-9, 43), (-9, 37), (-5, 36), (3, 43), (12, 44), (16, 38), (19, 40), (23, 36), (27, 40),
                (36, 36), (35, 32), (43, 13), (52, 17), (58, 22), (57, 26), (67, 24), (73, 19), (77, 8),
                (80, 15), (90, 22), (98, 16), (104, 1), (109, 12), (108, 21), (122, 31), (121, 40),
                (128, 36), (130, 43), (141, 52), (160, 60), (180, 66), (170, 70), (140, 73),
                (112, 77), (80, 73), (60, 70), (40, 67), (28, 71), (15, 69), (5, 62), (8, 58),
                (8, 54), (-2, 48), (-4, 48)],
    "africa": [(-17, 21), (-10, 30), (-6, 36), (10, 37), (20, 31), (32, 31), (43, 12), (51, 12),
               (42, -1), (40, -15), (35, -24), (26, -34), (18, -34), (12, -17), (13, -5), (9, 4),
               (-8, 4), (-17, 14)],
    "australia": [(114, -22), (122, -17), (130, -12), (137, -12), (142, -11), (146, -19), (153, -26),
                  (150, -37), (141, -38), (131, -31), (115, -34)],
    "antarctica": [(-180, -78), (-150, -76), (-120, -74), (-90, -72), (-60, -64), (-40, -77),
                   (0, -70), (40, -69), (80, -67), (120, -66), (160, -71), (180, -78)],
    "greenland": [(-73, 78), (-40, 83), (-20, 81), (-20, 70), (-43, 60), (-52, 64), (-58, 76)],
    "great_britain": [(-5, 50), (1, 51), (1, 53), (-2, 56), (-3, 58.6), (-6, 57), (-5, 54), (-3, 53)],
    "ireland": [(-6, 52), (-6, 54.5), (-8, 55.2), (-10, 54), (-10, 51.6)],
    "iceland": [(-22, 64), (-14, 65), (-18, 66.5), (-23, 65.5)],
    "japan": [(130, 31), (135, 33.5), (140, 35), (142, 39), (141.5, 45.5), (139.5, 42), (136, 37),
              (130, 34)],
    "madagascar": [(44, -25), (47, -25), (50, -15), (49, -12), (44, -17)],
    "new_zealand": [(172, -34.5), (178, -37.5), (174, -41.5), (171, -44), (167, -46.5), (171, -41)],
    "borneo": [(109, 1), (117, 7), (119, 5), (116, -4), (110, -3)],
    "sumatra": [(95, 5.5), (106, -6), (104, -5), (98, 2)],
    "new_guinea": [(131, -1), (141, -2.5), (150, -10.5), (141, -9), (137, -5)],
    "sri_lanka": [(79.8, 9.8), (81.9, 7.5), (80.6, 5.9), (79.7, 7.5)],
    "cuba": [(-85, 21.8), (-80, 23.2), (-74.1, 20.2), (-77.7, 19.9)],
}

LAKES = [
    ("Caspian Sea", 51, 42, 4.0, 5.5), ("Lake Superior", -88, 47.6, 3.0, 0.9),
    ("Lake Victoria", 33, -1, 1.2, 1.3), ("Lake Baikal", 108, 53.5, 0.6, 3.0),
    ("Lake Tanganyika", 29.5, -6, 0.4, 3.2), ("Great Bear Lake", -121, 66, 2.0, 0.9),
    ("Lake Michigan", -87, 44, 0.7, 2.0), ("Lake Malawi", 34.5, -12, 0.4, 2.6),
    ("Lake Titicaca", -69.4, -15.9, 0.6, 0.4), ("Lake Ladoga", 31.5, 61, 1.0, 0.7),
    ("Aral Sea", 60, 45, 1.0, 1.2), ("Lake Chad", 14, 13, 0.6, 0.6),
    ("Lake Balkhash", 74.5, 46.5, 2.3, 0.4), ("Great Salt Lake", -112.5, 41.1, 0.4, 0.5),
]


def parse_table(text):
    return [line.split("|") for line in text.splitlines() if line]


# --- number and record writers -----------------------------------------------------------------

def num(value, decimals):
    """A JSON number with at most `decimals` decimals, always with a fraction: 3 -> 3.0."""
    text = f"{value:.{decimals}f}".rstrip("0")
    if text.endswith("."):
        text += "0"
    if text == "-0.0":
        text = "0.0"
    return text


class Recorder:
    """Writes draw operations, choosing each record's shape from the frame's preference."""

    def __init__(self, rng):
        self.rng = rng
        self.ops = []
        self.counts = {}
        self.object_share = 0.5

    def obj(self):
        return self.rng.random() < self.object_share

    def string(self, text):
        # The recorder's escaping mode writes non-ASCII as \u escapes now and then.
        return json.dumps(text, ensure_ascii=self.rng.random() < 0.04)

    def pos2(self, x, y, decimals=4):
        if self.obj():
            return f'{{"x":{num(x, decimals)},"y":{num(y, decimals)}}}'
        return f"[{num(x, decimals)},{num(y, decimals)}]"

    def rect(self, x0, y0, x1, y1, decimals=3):
        a, b = self.pos2(x0, y0, decimals), self.pos2(x1, y1, decimals)
        if self.obj():
            return f'{{"min":{a},"max":{b}}}'
        return f"[{a},{b}]"

    @staticmethod
    def color(rgba):
        return "[" + ",".join(str(c) for c in rgba) + "]"

    def stroke(self, width, rgba):
        if self.obj():
            return f'{{"width":{num(width, 3)},"color":{self.color(rgba)}}}'
        return f"[{num(width, 3)},{self.color(rgba)}]"

    def unit(self, name):
        # Data-less enumeration values: mostly the string, sometimes the object with null.
        if self.rng.random() < 0.05:
            return f'{{"{name}":null}}'
        return f'"{name}"'

    def anchor(self, horizontal, vertical):
        return f"[{self.unit(horizontal)},{self.unit(vertical)}]"

    def family(self, family):
        if family in ("Proportional", "Monospace"):
            return self.unit(family)
        return f'{{"Named":{json.dumps(family, ensure_ascii=False)}}}'

    def font(self, size, family):
        if self.obj():
            return f'{{"size":{num(size, 3)},"family":{self.family(family)}}}'
        return f"[{num(size, 3)},{self.family(family)}]"

    def op(self, kind, fields):
        """fields: (name, json text) in declaration order."""
        self.counts[kind] = self.counts.get(kind, 0) + 1
        if self.obj():
            body = "{" + ",".join(f'"{name}":{value}' for name, value in fields) + "}"
        else:
            body = "[" + ",".join(value for _, value in fields) + "]"
        self.ops.append(f'{{"{kind}":{body}}}')

    def points(self, pts, decimals):
        return "[" + ",".join(self.pos2(x, y, decimals) for x, y in pts) + "]"


# --- geometry ----------------------------------------------------------------------------------

def refine(rng, outline, depth, roughness, closed=True):
    """Midpoint displacement: every level splits each edge and pushes the midpoint sideways."""
    pts = list(outline)
    if closed:
        pts.append(pts[0])
    for level in range(depth):
        out = [pts[0]]
        for (x0, y0), (x1, y1) in zip(pts, pts[1:]):
            dx, dy = x1 - x0, y1 - y0
            push = rng.gauss(0.0, roughness)
            out.append(((x0 + x1) / 2 - dy * push, (y0 + y1) / 2 + dx * push))
            out.append((x1, y1))
        pts = out
    return pts


def convex_hull(pts):
    pts = sorted(set(pts))
    if len(pts) < 3:
        return pts

    def cross(o, a, b):
        return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0])

    lower, upper = [], []
    for p in pts:
        while len(lower) >= 2 and cross(lower[-2], lower[-1], p) <= 0:
            lower.pop()
        lower.append(p)
    for p in reversed(pts):
        while len(upper) >= 2 and cross(upper[-2], upper[-1], p) <= 0:
            upper.pop()
        upper.append(p)
    return lower[:-1] + upper[:-1]


def ellipse(cx, cy, rx, ry, count):
    return [(cx + rx * math.cos(2 * math.pi * i / count), cy + ry * math.sin(2 * math.pi * i / count))
            for i in range(count)]


def family_for(text):
    for ch in text:
        code = ord(ch)
        if code >= 0x1F000:
            return "Noto Color Emoji"
        for first, last, name in FAMILY_FOR_SCRIPT:
            if first <= code <= last:
                return name
    return "Proportional"


def text_width(text, size):
    longest = max((len(line) for line in text.split("\n")), default=0)
    return max(longest, 1) * size * 0.55


# --- the scene ---------------------------------------------------------------------------------

def build_world(rng):
    """Projection-free geometry in degrees, shared by every frame."""
    coasts = {name: refine(rng, outline, 6 if len(outline) > 12 else 7, 0.22)
              for name, outline in OUTLINES.items()}
    borders = []
    for name, coast in coasts.items():
        if name in ("antarctica", "iceland", "sri_lanka", "cuba", "madagascar", "ireland"):
            continue
        count = max(2, len(coast) // 600)
        for _ in range(count * 3):
            a = coast[rng.randrange(len(coast))]
            b = coast[rng.randrange(len(coast))]
            if abs(a[0] - b[0]) + abs(a[1] - b[1]) < 3:
                continue
            borders.append(refine(rng, [a, b], 6, 0.12, closed=False))
    rivers = []
    for row in parse_table(RIVERS):
        x0, y0, x1, y1 = (float(v) for v in row[4:8])
        if any(r[0] == (x0, y0, x1, y1) for r in rivers):
            continue
        rivers.append(((x0, y0, x1, y1), refine(rng, [(x0, y0), (x1, y1)], 8, 0.18, closed=False)))
    return coasts, borders, [line for _, line in rivers]


def paint_frame(rec, rng, world, frame_index, width, label_scale):
    coasts, borders, rivers = world
    height = width / 2
    top = 40.0
    scale = width / 360.0

    def xy(lon, lat):
        return (lon + 180.0) * scale, top + (90.0 - lat) * scale

    def proj(pts):
        return [xy(lon, lat) for lon, lat in pts]

    def size(base):
        return round(base * label_scale * 4) / 4

    blue = [170, 211, 223, 255]
    land = [242, 239, 233, 255]
    ink = [40, 40, 40, 255]

    # Background, then map tiles of the frame's zoom level.
    rec.op("Rect", [("rect", rec.rect(0, 0, width, height + 2 * top)), ("rounding", "0.0"),
                    ("fill", rec.color(blue)), ("stroke", rec.stroke(0.0, [0, 0, 0, 0]))])
    zoom = 3 + (frame_index % 3)
    tiles_x, tiles_y = 2 ** zoom, 2 ** (zoom - 1)
    tile_w, tile_h = width / tiles_x, height / tiles_y
    for ty in range(tiles_y):
        for tx in range(tiles_x):
            name = f"tiles/{zoom}/{tx}/{ty}.png"
            # The recorder stores a BLAKE3 digest of the tile; the standard library has none, so
            # the fixture uses a 32-byte BLAKE2s digest of the tile's name in its place.
            digest = hashlib.blake2s(name.encode("utf-8"), digest_size=32).hexdigest()
            rec.op("Image", [("rect", rec.rect(tx * tile_w, top + ty * tile_h, (tx + 1) * tile_w,
                                               top + (ty + 1) * tile_h, 3)),
                             ("hash", f'"{digest}"')])

    # Land fills, coastlines, lakes, borders and rivers.
    for name, coast in coasts.items():
        hull = convex_hull([(round(x, 4), round(y, 4)) for x, y in proj(coast)])
        rec.op("ConvexPolygon", [("points", rec.points(hull, 4)), ("fill", rec.color(land)),
                                 ("stroke", rec.stroke(0.0, [0, 0, 0, 0]))])
    for name, coast in coasts.items():
        rec.op("Line", [("points", rec.points(proj(coast), rng.choice((4, 5)))),
                        ("stroke", rec.stroke(0.75, [90, 110, 130, 255]))])
    for _, lon, lat, rx, ry in LAKES:
        count = rng.choice((48, 64, 96, 128))
        ring = proj(ellipse(lon, lat, rx, ry, count))
        rec.op("ConvexPolygon", [("points", rec.points(ring, 4)), ("fill", rec.color(blue)),
                                 ("stroke", rec.stroke(0.5, [90, 110, 130, 255]))])
    for border in borders:
        rec.op("Line", [("points", rec.points(proj(border), rng.choice((3, 4, 5)))),
                        ("stroke", rec.stroke(0.5, [150, 120, 160, 200]))])
    for river in rivers:
        rec.op("Line", [("points", rec.points(proj(river), 4)),
                        ("stroke", rec.stroke(0.6, [110, 160, 210, 255]))])

    # Graticule: 10-degree lines drawn as 5-degree segments, labelled on both edges.
    grid = [200, 200, 200, 128]
    for lon in range(-180, 181, 10):
        for lat in range(-90, 90, 5):
            a, b = xy(lon, lat), xy(lon, lat + 5)
            rec.op("LineSegment", [("points", f"[{rec.pos2(*a, 3)},{rec.pos2(*b, 3)}]"),
                                   ("stroke", rec.stroke(0.25, grid))])
    for lat in range(-90, 91, 10):
        for lon in range(-180, 180, 5):
            a, b = xy(lon, lat), xy(lon + 5, lat)
            rec.op("LineSegment", [("points", f"[{rec.pos2(*a, 3)},{rec.pos2(*b, 3)}]"),
                                   ("stroke", rec.stroke(0.25, grid))])

    def text_op(text, x, y, font_size, family, anchor=("Center", "Center"), rgba=ink):
        w = text_width(text, font_size)
        h = font_size * 1.2 * (text.count("\n") + 1)
        rec.op("Text", [("rect", rec.rect(x - w / 2, y - h / 2, x + w / 2, y + h / 2, 3)),
                        ("anchor", rec.anchor(*anchor)), ("text", rec.string(text)),
                        ("font", rec.font(font_size, family)), ("color", rec.color(rgba))])

    def rotated_op(text, x, y, font_size, family, angle_deg, rgba=ink):
        rec.op("RotatedText", [("pos", rec.pos2(x, y, 3)), ("anchor", rec.anchor("Center", "Center")),
                               ("text", rec.string(text)), ("font", rec.font(font_size, family)),
                               ("color", rec.color(rgba)),
                               ("angle", num(math.radians(angle_deg), 6))])

    def wrapped_op(text, x, y, font_size, family, max_width, rgba=ink, anchor=("Min", "Min")):
        lines = max(1, math.ceil(text_width(text, font_size) / max_width))
        rec.op("TextWrapped", [("rect", rec.rect(x, y, x + max_width, y + lines * font_size * 1.2, 3)),
                               ("anchor", rec.anchor(*anchor)), ("text", rec.string(text)),
                               ("font", rec.font(font_size, family)), ("color", rec.color(rgba)),
                               ("max_width", num(max_width, 2))])

    mono = "Monospace"
    for lon in range(-180, 181, 10):
        label = f"{abs(lon)}°{'E' if lon > 0 else 'W' if lon < 0 else ''}"
        x, _ = xy(lon, 0)
        text_op(label, x, top - 8, size(8), mono, ("Center", "Max"))
        text_op(label, x, top + height + 8, size(8), mono, ("Center", "Min"))
    for lat in range(-80, 81, 10):
        label = f"{abs(lat)}°{'N' if lat > 0 else 'S' if lat < 0 else ''}"
        _, y = xy(0, lat)
        rotated_op(label, 6, y, size(8), mono, -90)
        text_op(label, width - 14, y, size(8), mono, ("Max", "Center"))

    # Tile debug overlay: the tile address in the corner of each tile.
    for ty in range(tiles_y):
        for tx in range(tiles_x):
            text_op(f"z{zoom} x{tx} y{ty}", tx * tile_w + 4, top + ty * tile_h + 4, size(7), mono,
                    ("Min", "Min"), [255, 0, 255, 160])

    # Waters, ranges and rivers.
    water_ink = [70, 110, 160, 255]
    for name, lon, lat, wrap, angle in parse_table(WATERS):
        x, y = xy(float(lon), float(lat))
        base = 16 if name.endswith("Ocean") else 11
        if float(wrap) > 0:
            wrapped_op(name, x, y, size(base), "Proportional", float(wrap) * label_scale, water_ink)
        elif float(angle) != 0:
            rotated_op(name, x, y, size(base), "Proportional", float(angle), water_ink)
        elif name.endswith("Ocean"):
            text_op(name.upper().replace(" ", "\n"), x, y, size(base), "Proportional", rgba=water_ink)
        else:
            text_op(name, x, y, size(base), "Proportional", rgba=water_ink)
    for name, lon, lat, rx, ry in LAKES:
        if name != "Caspian Sea":
            x, y = xy(lon, lat)
            text_op(name, x, y, size(8), "Proportional", rgba=water_ink)
    for row in parse_table(RIVERS):
        name, lon, lat, angle = row[0], float(row[1]), float(row[2]), float(row[3])
        x, y = xy(lon, lat)
        rotated_op(name, x, y, size(9), family_for(name), angle, water_ink)
    for name, lon, lat, angle in parse_table(RANGES):
        x, y = xy(float(lon), float(lat))
        rotated_op(name, x, y, size(10), family_for(name), float(angle), [120, 90, 60, 255])
    for name, lon, lat in parse_table(PEAKS):
        x, y = xy(float(lon), float(lat))
        text_op(name, x, y, size(8), family_for(name), ("Min", "Center"), [120, 90, 60, 255])

    # Countries.
    for name, lon, lat, cls in parse_table(COUNTRIES):
        x, y = xy(float(lon), float(lat))
        base = (10, 12, 16)[int(cls)]
        if int(cls) == 2:
            text_op(name.upper(), x, y, size(base), "Proportional", rgba=[100, 100, 100, 255])
        elif len(name) > 8 and rng.random() < 0.6:
            wrapped_op(name, x - 30, y, size(base), "Proportional", 60.0 * label_scale, [100, 100, 100, 255],
                       ("Center", "Min"))
        else:
            text_op(name, x, y, size(base), "Proportional", rgba=[100, 100, 100, 255])
    for index, name in enumerate(SPLIT_NAMES):
        x, y = xy(-60 + 25 * index, -5 + 3 * (index % 4))
        text_op(name, x, y, size(9), "Proportional", rgba=[100, 100, 100, 255])

    # Cities: a dot, a halo box behind capitals, the English name and the native one.
    for name, native, lon, lat, rank in parse_table(CITIES):
        x, y = xy(float(lon), float(lat))
        rank = int(rank)
        radius = (3.0, 2.25, 1.5)[rank - 1] * min(label_scale, 1.25)
        rec.op("Circle", [("center", rec.pos2(x, y, 4)), ("radius", num(radius, 3)),
                          ("fill", rec.color([255, 255, 255, 255] if rank == 1 else [60, 60, 60, 255])),
                          ("stroke", rec.stroke(1.0, [30, 30, 30, 255]))])
        font_size = size((12, 10, 9)[rank - 1])
        if rank == 1:
            w = text_width(name, font_size)
            rec.op("Rect", [("rect", rec.rect(x + 4, y - font_size, x + 8 + w, y + 2, 3)),
                            ("rounding", num(2.0, 1)), ("fill", rec.color([255, 255, 255, 180])),
                            ("stroke", rec.stroke(0.0, [0, 0, 0, 0]))])
        text_op(name, x + 5, y - 2, font_size, "Proportional", ("Min", "Max"))
        if native:
            style = rng.random()
            if style < 0.2:
                text_op(f"{name}\n{native}", x + 5, y + 10, size(8), family_for(native), ("Min", "Min"))
            elif style < 0.45 and len(native) > 8:
                wrapped_op(native, x + 5, y + 2, size(8), family_for(native), 70.0 * label_scale)
            else:
                text_op(native, x + 5, y + 2, size(8), family_for(native), ("Min", "Min"), [90, 90, 90, 255])
        elif rng.random() < 0.05:
            # The label pass paints an empty second line when a city has no native name.
            text_op("", x + 5, y + 2, size(8), "Proportional", ("Min", "Min"))

    # A few labels written in decomposed form, with a no-break or a zero-width space, as the
    # names came from their sources.
    oddities = ["Reykjavi\u0301k", "Sa\u0303o Paulo", "Rio\u00a0de\u00a0Janeiro", "Malmo\u0308",
                "Ha\u0300 No\u0323i", "Москва\u200b", "\u200bSingapore", "Côte d’Ivoire",
                "Curaçao", "Åland", "Ærøskøbing", "Þingvellir", "Ñuñoa", "Œuvre ‘quotes’ «guillemets»",
                "Kiribati \u2014 Tarawa", "Pyeongchang \u00b7 평창", "Île-de-France",
                "Đà Nẵng", "Ελλάδα / Hellas", "Україна", "Беларусь", "Қазақстан", "Кыргызстан"]
    for index, text in enumerate(oddities):
        x, y = xy(-170 + 15 * index, -50 + (index % 5) * 2)
        text_op(text, x, y, size(9), family_for(text))

    # Blank labels: placeholders and padding cells of the label pass.
    for index, text in enumerate(BLANKS):
        x, y = xy(-150 + 30 * index, -58)
        text_op(text, x, y, size((8, 10, 12)[index % 3]), "Proportional")
    wrapped_op("\u3000", 20, top + 20, size(10), "Proportional", 40.0)
    rotated_op(" ", 30, top + 30, size(10), "Proportional", 0)

    # Legend box and scale bar.
    lx, ly = 16.0, top + height * 0.62
    rec.op("Rect", [("rect", rec.rect(lx, ly, lx + 210 * label_scale, ly + 330 * label_scale, 3)),
                    ("rounding", num(6.0, 1)), ("fill", rec.color([255, 255, 255, 230])),
                    ("stroke", rec.stroke(1.0, [120, 120, 120, 255]))])
    y = ly + 8
    for text, base in LEGEND:
        rec.op("Rect", [("rect", rec.rect(lx + 8, y + 2, lx + 18, y + 12, 3)), ("rounding", num(1.5, 1)),
                        ("fill", rec.color([rng.randrange(256), rng.randrange(256), rng.randrange(256), 255])),
                        ("stroke", rec.stroke(0.5, ink))])
        family = family_for(text)
        if family == "Proportional" and text != "Legend" and rng.random() < 0.3:
            family = "Roboto"
        text_op(text, lx + 24, y, size(base), family, ("Min", "Min"))
        y += size(base) * 1.4
    for note in LEGEND_NOTES:
        wrapped_op(note, lx + 8, y, size(8), "Proportional", 190.0 * label_scale)
        y += size(8) * 4.2
    for km in (0, 500, 1000, 2000, 3000):
        x = lx + 8 + km * scale / 111.32
        rec.op("LineSegment", [("points", f"[{rec.pos2(x, y, 3)},{rec.pos2(x, y + 6, 3)}]"),
                               ("stroke", rec.stroke(1.0, ink))])
        text_op(f"{km} km" if km else "0", x, y + 14, size(8), mono, ("Center", "Min"))
    for mi in (0, 1000, 2000):
        x = lx + 8 + mi * 1.609344 * scale / 111.32
        text_op(f"{mi} mi" if mi else "0", x, y + 26, size(8), mono, ("Center", "Min"))
    for index, text in enumerate(ATTRIBUTION):
        text_op(text, width - 160, top + height + 20 + 14 * index, size(8), "Proportional", ("Max", "Max"),
                [90, 90, 90, 255])
    text_op("World Map", width / 2, 18, size(22), "Proportional")
    text_op("Die Welt · Le monde · El mundo · Мир · Κόσμος · 世界 · العالم · दुनिया", width / 2, 32,
            size(10), "Noto Sans CJK SC")


def main():
    rng = random.Random(SEED)
    world = build_world(rng)
    rec = Recorder(rng)
    for index, (width, label_scale, object_share) in enumerate(FRAMES):
        rec.object_share = object_share
        paint_frame(rec, rng, world, index, width, label_scale)
    text = "[\n" + ",\n".join(rec.ops) + "\n]\n"
    sys.stdout.buffer.write(text.encode("utf-8"))
    texts = sum(rec.counts.get(kind, 0) for kind in ("Text", "RotatedText", "TextWrapped"))
    summary = ", ".join(f"{kind} {count}" for kind, count in sorted(rec.counts.items()))
    print(f"{len(rec.ops)} operations ({texts} text): {summary}", file=sys.stderr)


if __name__ == "__main__":
    main()
