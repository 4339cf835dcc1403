-- The shipped settings database: one row per setting, values as text.
CREATE TABLE IF NOT EXISTS flag1 (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  type TEXT
);
INSERT INTO flag1 (name, type) VALUES
  ('update', '1'),
  ('cycle', '1'),
  ('autostart', '0'),
  ('close', '1'),
  ('scaleindex', '100'),
  ('update_time', '0'),
  ('lastUpdateTime', '0'),
  ('laststart', '0'),
  ('startcheck', '0'),
  ('onestart', '0'),
  ('usertype', '0'),
  ('keytype', '0');
