-- The base local database the app copies on first run. The build turns this file into
-- assets/sqlite_db_files/client_list.db; the app's migrations add every later table and column.
-- The sample rows show a working layout and are removed on first run.

CREATE TABLE local_jobs (
  id INTEGER PRIMARY KEY,
  job_Id TEXT,
  client_id TEXT,
  title TEXT,
  description TEXT,
  status TEXT,
  job_type TEXT,
  scheduled_date INTEGER,
  estimated_hours REAL,
  notes TEXT,
  created_at INTEGER,
  updated_at INTEGER,
  synced INTEGER NOT NULL DEFAULT 0,
  image_url TEXT,
  custom_fields TEXT
);
CREATE INDEX idx_local_jobs_job_id ON local_jobs(job_Id);

CREATE TABLE local_clients (
  id INTEGER PRIMARY KEY,
  client_id TEXT,
  client_type TEXT,
  first_name TEXT,
  last_name TEXT,
  company_name TEXT,
  street TEXT,
  unit TEXT,
  city TEXT,
  state TEXT,
  zip TEXT,
  phone TEXT,
  email TEXT,
  image_url TEXT,
  notes TEXT,
  industry_type TEXT,
  created_at INTEGER,
  updated_at INTEGER,
  synced INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE local_parts (
  id INTEGER PRIMARY KEY,
  part_id TEXT UNIQUE,
  part_number TEXT,
  mfg_part_number TEXT,
  description TEXT,
  unit TEXT,
  barcode TEXT,
  notes TEXT,
  part_type TEXT,
  file_path TEXT,
  website_url TEXT,
  quantity REAL,
  cost REAL,
  price REAL,
  safety_stock NUMERIC,
  created_at INTEGER,
  updated_at INTEGER
);

CREATE TABLE local_job_sessions (
  id INTEGER PRIMARY KEY,
  session_id TEXT,
  job_id TEXT,
  technician_id TEXT,
  start_time TEXT,
  end_time TEXT,
  duration INTEGER,
  notes TEXT,
  created_at TEXT,
  updated_at INTEGER,
  synced INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX idx_local_job_sessions_session ON local_job_sessions(session_id);
CREATE INDEX idx_local_job_sessions_job ON local_job_sessions(job_id);

CREATE TABLE local_job_intervals (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  session_id TEXT NOT NULL,
  start_time INTEGER,
  end_time INTEGER,
  interval_type TEXT
);
CREATE INDEX idx_local_job_intervals_session ON local_job_intervals(session_id);

CREATE TABLE local_session_intervals (
  id INTEGER PRIMARY KEY,
  session_id TEXT,
  start_time INTEGER,
  end_time INTEGER,
  interval_type TEXT
);

CREATE TABLE local_client_contacts (
  id INTEGER PRIMARY KEY,
  client_id TEXT,
  name TEXT,
  phone TEXT,
  email TEXT,
  created_at INTEGER,
  synced INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE local_invoices (
  id INTEGER PRIMARY KEY,
  invoice_id TEXT,
  job_id TEXT,
  client_id TEXT,
  total REAL,
  status TEXT,
  created_at INTEGER,
  synced INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE local_payments (
  id INTEGER PRIMARY KEY,
  payment_id TEXT,
  invoice_id TEXT,
  amount REAL,
  paid_at INTEGER,
  synced INTEGER NOT NULL DEFAULT 0
);

INSERT INTO local_clients (id, client_id, client_type, first_name, last_name, company_name,
                           street, city, state, zip, phone, email, created_at, updated_at, synced)
VALUES (1001, 'C-1001', 'commercial', 'Dana', 'Reyes', 'Reyes Plumbing', '12 Elm St', 'Springfield',
        'IL', '62701', '555-0100', 'dana@example.com', 1700000000000, 1700000000000, 1),
       (1002, 'C-1002', 'residential', 'Lee', 'Moss', NULL, '9 Oak Ave', 'Springfield', 'IL',
        '62702', '555-0101', 'lee@example.com', 1700000000000, 1700000000000, 1);

INSERT INTO local_jobs (job_Id, client_id, title, description, status, job_type, scheduled_date,
                        estimated_hours, created_at, updated_at, synced)
VALUES ('J-0001', 'C-1001', 'Water heater swap', 'Replace 40 gal unit', 'scheduled', 'install',
        1700000000000, 3.5, 1700000000000, 1700000000000, 1),
       ('J-0002', 'C-1002', 'Leak check', NULL, 'open', 'service', 1700086400000000, 1.0,
        1700000000000, 1700000000000, 1);

INSERT INTO local_parts (part_id, part_number, mfg_part_number, description, unit, quantity, cost,
                         price, created_at, updated_at)
VALUES ('P-1', 'WH-40', 'AO-40G', 'Water heater 40 gal', 'each', 2, 410.0, 620.0, 1700000000000,
        1700000000000);

INSERT INTO local_job_sessions (session_id, job_id, technician_id, start_time, end_time, duration,
                                updated_at, synced)
VALUES ('demo-session-1', 'J-0001', 'tech_01', '2023-11-14T22:13:20.000Z',
        '2023-11-15T00:13:20.000Z', 7200000, 1700000000000, 1);

INSERT INTO local_job_intervals (session_id, start_time, end_time, interval_type)
VALUES ('demo-session-1', 1700000000000, 1700007200000, 'work');
INSERT INTO local_session_intervals (session_id, start_time, end_time, interval_type)
VALUES ('demo-session-1', 1700000000000, 1700007200000, 'work');
INSERT INTO local_client_contacts (client_id, name, phone) VALUES ('C-1001', 'Sam Reyes', '555-0102');
INSERT INTO local_invoices (invoice_id, job_id, client_id, total, status)
VALUES ('I-1', 'J-0001', 'C-1001', 620.0, 'sent');
INSERT INTO local_payments (payment_id, invoice_id, amount) VALUES ('PAY-1', 'I-1', 620.0);
