<?php
// The PHP-FPM peer of bench/backend/run.sh: the project record and the placements, answered from the
// same SQLite file with PDO (prepared statements, the credential's SHA-256 compared with hash_equals),
// the way such back ends are usually written. Same reply bytes as lumo-backend. With LUMO_PERSISTENT=1
// each PHP worker keeps its database connection (the fair peer); with 0 it opens the file per request.
$db = new PDO('sqlite:' . getenv('LUMO_DB'), null, null, [PDO::ATTR_ERRMODE => PDO::ERRMODE_EXCEPTION,
    PDO::ATTR_PERSISTENT => getenv('LUMO_PERSISTENT') === '1']);
$id = (int)($_POST['ProjectId'] ?? -1);
$platform = $_POST['Platform'] ?? '';
$q = $db->prepare('SELECT signature_hash FROM projects WHERE id = ?');
$q->execute([$id]);
$hash = $q->fetchColumn();
if ($hash === false || !hash_equals($hash, hash('sha256', $_POST['Signature'] ?? '', true))) {
    header('Content-Type: text/plain; charset=utf-8');
    exit('Invalid ProjectId or Signature');
}
header('Content-Type: application/json');
if (str_ends_with($_SERVER['SCRIPT_NAME'], '/fetchadplacements.php')) {
    $q = $db->prepare('SELECT placement, placement_type, use FROM placements WHERE project_id = ? AND platform = ? ORDER BY position');
    $q->execute([$id, $platform]);
    $rows = array_map(fn($r) => ['Placement' => $r[0], 'PlacementType' => $r[1], 'Use' => (int)$r[2]], $q->fetchAll(PDO::FETCH_NUM));
    exit(json_encode(['Data' => $rows]));
}
$q = $db->prepare('SELECT test_ads, show_ads, show_cross_promo, enable_log, campaign_type, campaign_override FROM project_records WHERE project_id = ? AND platform = ?');
$q->execute([$id, $platform]);
$r = $q->fetch(PDO::FETCH_NUM);
exit(json_encode(['TestAds' => (bool)$r[0], 'ShowAds' => (bool)$r[1], 'ShowCrossPromo' => (bool)$r[2], 'EnableLog' => (bool)$r[3], 'CampaignType' => (int)$r[4], 'CampaignOverride' => (int)$r[5]]));
