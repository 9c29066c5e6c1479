// Test peer for the saved game: the record classes as the game's .NET library defines them,
// written and read with .NET's own binary formatter. The tests compile it to Battle.exe, whose
// assembly name is then the library name that the game writes into its files.
//
//   mono Battle.exe write DESCRIPTION OUT   builds the record that DESCRIPTION lists, serializes it to OUT
//   mono Battle.exe read IN DESCRIPTION     deserializes IN and lists the record in DESCRIPTION
//
// A description is one line with the class name, then one line per member: "name value".
// Values: "~" for null; integers in decimal; "true"/"false"; "s" followed by the string's UTF-8
// bytes in hex; a dictionary as "{ key:value ... }"; an upgrade record as "power,defense".
using System;
using System.Collections.Generic;
using System.IO;
using System.Reflection;
using System.Runtime.Serialization.Formatters.Binary;
using System.Text;

[assembly: AssemblyVersion("1.0.0.0")]

[Serializable]
public class CombatUnitData {
    public int powerLevel;
    public int defenseLevel;
}

[Serializable]
public class GameData {
    public string guid;
    public string username;
    public int selectedIndex;
    public int selectedCombatUnitType;
    public int magicCount = 20;
    public int magicGold;
    public bool givedGold;
    public int diamondCount = 150;
    public int totalDiamondCount = 150;
    public int version = 1;
    public Dictionary<int, int> dicEndLevel = new Dictionary<int, int>();
    public Dictionary<int, int> dicSelectedUnitTypeIndex;
    public Dictionary<string, CombatUnitData> dicCombatUnitData = new Dictionary<string, CombatUnitData>();
    public Dictionary<int, int> dicOtherRace;
}

[Serializable]
public class AdsData {
    public Dictionary<string, int> dicAds = new Dictionary<string, int>();
}

public static class SavePeer {
    public static int Main(string[] args) {
        try {
            if (args.Length == 3 && args[0] == "write") {
                object record = Build(File.ReadAllLines(args[1]));
                using (var s = File.Create(args[2])) new BinaryFormatter().Serialize(s, record);
                return 0;
            }
            if (args.Length == 3 && args[0] == "read") {
                object record;
                using (var s = File.OpenRead(args[1])) record = new BinaryFormatter().Deserialize(s);
                File.WriteAllText(args[2], Describe(record));
                return 0;
            }
            Console.Error.WriteLine("usage: write DESCRIPTION OUT | read IN DESCRIPTION");
            return 2;
        } catch (Exception e) {
            Console.Error.WriteLine(e);
            return 1;
        }
    }

    // ---- Description to record ----------------------------------------------------------

    static object Build(string[] lines) {
        var members = new Dictionary<string, string>();
        for (int i = 1; i < lines.Length; ++i) {
            if (lines[i].Length == 0) continue;
            int space = lines[i].IndexOf(' ');
            members[lines[i].Substring(0, space)] = lines[i].Substring(space + 1);
        }
        if (lines[0] == "AdsData") {
            var a = new AdsData();
            a.dicAds = Dict(members["dicAds"], Str, Int);
            return a;
        }
        var g = new GameData();
        g.guid = Str(members["guid"]);
        g.username = Str(members["username"]);
        g.selectedIndex = Int(members["selectedIndex"]);
        g.selectedCombatUnitType = Int(members["selectedCombatUnitType"]);
        g.magicCount = Int(members["magicCount"]);
        g.magicGold = Int(members["magicGold"]);
        g.givedGold = members["givedGold"] == "true";
        g.diamondCount = Int(members["diamondCount"]);
        g.totalDiamondCount = Int(members["totalDiamondCount"]);
        g.version = Int(members["version"]);
        g.dicEndLevel = Dict(members["dicEndLevel"], Int, Int);
        g.dicSelectedUnitTypeIndex = Dict(members["dicSelectedUnitTypeIndex"], Int, Int);
        g.dicCombatUnitData = Dict(members["dicCombatUnitData"], Str, Unit);
        g.dicOtherRace = Dict(members["dicOtherRace"], Int, Int);
        return g;
    }

    static int Int(string s) { return int.Parse(s); }

    // Interned, so that equal strings are one instance, as string literals of a game would be.
    static string Str(string s) {
        if (s == "~") return null;
        var bytes = new byte[(s.Length - 1) / 2];
        for (int i = 0; i < bytes.Length; ++i) bytes[i] = Convert.ToByte(s.Substring(1 + 2 * i, 2), 16);
        return String.Intern(Encoding.UTF8.GetString(bytes));
    }

    static CombatUnitData Unit(string s) {
        if (s == "~") return null;
        var parts = s.Split(',');
        return new CombatUnitData { powerLevel = Int(parts[0]), defenseLevel = Int(parts[1]) };
    }

    static Dictionary<K, V> Dict<K, V>(string s, Func<string, K> key, Func<string, V> value) {
        if (s == "~") return null;
        var d = new Dictionary<K, V>();
        foreach (var token in s.Split(' ')) {
            if (token == "{" || token == "}") continue;
            int colon = token.IndexOf(':');
            d.Add(key(token.Substring(0, colon)), value(token.Substring(colon + 1)));
        }
        return d;
    }

    // ---- Record to description ----------------------------------------------------------

    static string Describe(object record) {
        var b = new StringBuilder();
        var a = record as AdsData;
        if (a != null) {
            b.Append("AdsData\n");
            b.Append("dicAds ").Append(Text(a.dicAds, StrText, IntText)).Append('\n');
            return b.ToString();
        }
        var g = (GameData)record;
        b.Append("GameData\n");
        b.Append("guid ").Append(StrText(g.guid)).Append('\n');
        b.Append("username ").Append(StrText(g.username)).Append('\n');
        b.Append("selectedIndex ").Append(g.selectedIndex).Append('\n');
        b.Append("selectedCombatUnitType ").Append(g.selectedCombatUnitType).Append('\n');
        b.Append("magicCount ").Append(g.magicCount).Append('\n');
        b.Append("magicGold ").Append(g.magicGold).Append('\n');
        b.Append("givedGold ").Append(g.givedGold ? "true" : "false").Append('\n');
        b.Append("diamondCount ").Append(g.diamondCount).Append('\n');
        b.Append("totalDiamondCount ").Append(g.totalDiamondCount).Append('\n');
        b.Append("version ").Append(g.version).Append('\n');
        b.Append("dicEndLevel ").Append(Text(g.dicEndLevel, IntText, IntText)).Append('\n');
        b.Append("dicSelectedUnitTypeIndex ").Append(Text(g.dicSelectedUnitTypeIndex, IntText, IntText)).Append('\n');
        b.Append("dicCombatUnitData ").Append(Text(g.dicCombatUnitData, StrText, UnitText)).Append('\n');
        b.Append("dicOtherRace ").Append(Text(g.dicOtherRace, IntText, IntText)).Append('\n');
        return b.ToString();
    }

    static string IntText(int v) { return v.ToString(); }

    static string StrText(string s) {
        if (s == null) return "~";
        var b = new StringBuilder("s");
        foreach (byte x in Encoding.UTF8.GetBytes(s)) b.Append(x.ToString("x2"));
        return b.ToString();
    }

    static string UnitText(CombatUnitData u) { return u == null ? "~" : u.powerLevel + "," + u.defenseLevel; }

    static string Text<K, V>(Dictionary<K, V> d, Func<K, string> key, Func<V, string> value) {
        if (d == null) return "~";
        var b = new StringBuilder("{");
        foreach (var e in d) b.Append(' ').Append(key(e.Key)).Append(':').Append(value(e.Value));
        return b.Append(" }").ToString();
    }
}
