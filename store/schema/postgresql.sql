-- The tracking database on a PostgreSQL server: the same tables, indexes and
-- country list that Norvane creates by itself when it first connects.
-- Run from this folder (the country list is read from countries.csv):
--   psql -h HOST -p PORT -U USER -d kv310 -v ON_ERROR_STOP=1 -f postgresql.sql
-- then point the ODBC data source KV310DB (driver "PostgreSQL Unicode") at it.
-- On its first connection Norvane partitions gpslog by month and adds its
-- retention tables (an ordinary gpslog, as made here, is migrated in place).

create table if not exists users (
  name varchar(100), prefix varchar(16), phone varchar(50), imei varchar(50), icon varchar(11),
  enabledefult varchar(11), defaultnumber varchar(50), trackertype varchar(11));

create table if not exists gpslog (
  imei varchar(50), source_tel varchar(50), receive_date varchar(32), receive_time varchar(32),
  receive_time_long bigint, gps_pos_lat varchar(64), gps_pos_lon varchar(64), gps_time_long bigint,
  gps_date varchar(32), gps_time varchar(32), gps_status varchar(64), gps_altitude varchar(64),
  gps_speed varchar(64), gps_direciton varchar(64), gps_number varchar(64), message_status varchar(255),
  report_key varchar(64));

-- An older gpslog gains the key column; its rows keep NULL, which never collides.
alter table gpslog add column if not exists report_key varchar(64);

create table if not exists TimeZone (ename varchar(100), code varchar(16));

create index if not exists gpslog_imei_receive on gpslog (imei, receive_time_long);
create index if not exists gpslog_imei_gps on gpslog (imei, gps_time_long);
-- A resent report (same tracker, same content) is stored once.
create unique index if not exists gpslog_imei_report_key on gpslog (imei, report_key);

select count(*) = 0 as timezone_empty from TimeZone \gset
\if :timezone_empty
\copy TimeZone (ename, code) from 'countries.csv' with (format csv, header true)
\endif
